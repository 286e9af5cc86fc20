// Retunes the springs and dampers of every wheel below its object each frame from a natural
// frequency and a damping ratio.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class WheelCollider;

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

 private:
  // The wheels below the object, searched again only when the world's objects or components
  // changed since the last search.
  const std::vector<WheelCollider*>& Wheels();
  std::vector<WheelCollider*> wheels_;
  uint64_t wheelsVersion_ = 0;
  bool wheelsFound_ = false;
  std::vector<float> masses_;  // the wheels' sprung masses this frame
};

}  // namespace kerb
