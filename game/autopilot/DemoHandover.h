// Hands the car from the self-parking demo to the player: the first driving key or pad input
// switches the autopilot off and lets go of whatever it held, so the player's own keys drive.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class CarInput;
class InputState;
class ParkingAutopilot;

class DemoHandover : public Component {
  KERB_COMPONENT(DemoHandover)
 public:
  // The demo driver to take over from.
  Ref<ParkingAutopilot> pilot;
  // The level's driver controls; empty: the first CarInput of the scene.
  Ref<CarInput> controls;

  static void Reflect(ClassBuilder<DemoHandover>& c);

  // True once the player has taken the wheel.
  bool tookOver() const { return tookOver_; }
  // Whether this frame's input is the player driving: a driving key, the pad's driving buttons,
  // or its stick or triggers past a small dead zone.
  static bool PlayerDrives(const InputState& in);

  void OnStart() override;
  void OnFrame() override;

 private:
  bool tookOver_ = false;
};

}  // namespace kerb
