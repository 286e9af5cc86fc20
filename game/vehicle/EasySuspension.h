// Retunes the springs and dampers of every wheel below its object each frame from a natural
// frequency and a damping ratio.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class EasySuspension : public Component {
  KERB_COMPONENT(EasySuspension)
 public:
  float naturalFrequency = 10;
  float dampingRatio = 0.8f;
  float forceShift = 0.03f;
  bool setSuspensionDistance = true;

  static void Reflect(ClassBuilder<EasySuspension>& c);

  // One pass over the wheels (what every frame does).
  void Retune();
  void OnFrame() override { Retune(); }
};

}  // namespace kerb
