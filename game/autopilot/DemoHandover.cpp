#include "game/autopilot/DemoHandover.h"

#include <cmath>

#include "game/autopilot/ParkingAutopilot.h"
#include "game/vehicle/CarInput.h"

namespace kerb {

KERB_REGISTER_COMPONENT(DemoHandover)

void DemoHandover::Reflect(ClassBuilder<DemoHandover>& c) {
  c.Field("pilot", &DemoHandover::pilot).Field("controls", &DemoHandover::controls);
}

bool DemoHandover::PlayerDrives(const InputState& in) {
  for (const char* key : {"Up", "Down", "Left", "Right", "W", "A", "S", "D", "Space", "R", "Pad A", "Pad Y",
                          "Pad Left", "Pad Right"})
    if (in.GetKey(key)) return true;
  return std::fabs(in.GetAxis("Throttle")) > 0.2f || std::fabs(in.GetAxis("Brake")) > 0.2f ||
         std::fabs(in.GetAxis("Horizontal")) > 0.2f;
}

void DemoHandover::OnStart() {
  // It stays with the demo driver when the level's camera reloads the scene at its start.
  world().DontDestroyOnLoad(&gameObject());
}

void DemoHandover::OnFrame() {
  if (tookOver_ || !pilot || !PlayerDrives(world().input())) return;
  // Switched off at once: the destroy only happens at the end of the frame, and the autopilot
  // must not press anything after the player has the wheel.
  pilot->SetEnabled(false);
  world().Destroy(&pilot->gameObject());
  CarInput* input = controls ? controls.get() : world().FindComponent<CarInput>();
  // Lifting the demo's fingers; the player's held keys press again on the next frame.
  if (input) input->ReleaseAll();
  tookOver_ = true;
  Log::Info("Play: the player took over from the self-parking demo");
}

}  // namespace kerb
