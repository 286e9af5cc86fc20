// Presses and releases the driver controls' buttons as a player's fingers would: each button
// is pressed once and released once, and steering in between full lock and straight ahead is
// made by tapping the left or right button for the right share of the frames.
#pragma once

#include "engine/core/Ref.h"
#include "game/vehicle/CarInput.h"

namespace kerb::autopilot {

// Turns a steering wish in [-1, 1] into a tap pattern of -1 (left), 0 or +1 (right) whose
// running average follows the wish.
class SteerTapper {
 public:
  int Next(double wish);
  void Reset() { carry_ = 0; }

 private:
  double carry_ = 0;
};

class ControlPresser {
 public:
  ControlPresser() = default;
  // Takes over the controls in whatever gear they are.
  void Bind(CarInput* input);

  // -1 holds the left button, +1 the right one, 0 neither.
  void Steer(int side);
  void Throttle(bool held);
  void Brake(bool held);
  // Selects the reverse gear (true) or drive; the throttle is let go first, as a player must
  // lift the finger to reach the gear button.
  void Reverse(bool on);
  void ReleaseAll();

  int steer() const { return steer_; }
  bool throttle() const { return throttle_; }
  bool brake() const { return brake_; }
  bool reverse() const { return reverse_; }
  // Button events sent so far.
  int presses() const { return presses_; }

 private:
  Ref<CarInput> input_;  // reads empty once the scene that held it is gone
  int steer_ = 0;
  bool throttle_ = false, brake_ = false, reverse_ = false;
  int presses_ = 0;
};

}  // namespace kerb::autopilot
