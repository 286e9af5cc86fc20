// The blinking diode of a smoke sensor: its glow switches on and off every FlashingInterval
// seconds of game time.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class MeshRenderer;

class SmokeSensorAnim : public Component {
  KERB_COMPONENT(SmokeSensorAnim)
 public:
  Ref<MeshRenderer> Diode;  // its own
  float EmissionIntensity = 4.0f;
  float FlashingInterval = 1.0f;

  static void Reflect(ClassBuilder<SmokeSensorAnim>& c);

  // Lights a dark diode, darkens a lit one.
  void Switch();

  void OnStart() override;
};

}  // namespace kerb
