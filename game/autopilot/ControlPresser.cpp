// Button presses through the CarInput operations only.
#include "game/autopilot/ControlPresser.h"

#include <algorithm>


namespace kerb::autopilot {

// Turns steering wishes into button taps and sends the controls an event only when a button's
// state changes. The carry keeps what the taps still owe: a steady wish of 0.25 builds up to 0.5,
// taps right and drops to -0.5, giving one tap every four calls.
int SteerTapper::Next(double wish) {
  carry_ += std::clamp(wish, -1.0, 1.0);
  if (carry_ >= 0.5) {
    carry_ -= 1;
    return 1;
  }
  if (carry_ <= -0.5) {
    carry_ += 1;
    return -1;
  }
  return 0;
}

void ControlPresser::Bind(CarInput* input) {
  input_ = input;
  // Starts from the car's actual gear, since Reverse toggles only on a difference.
  reverse_ = input && input->ReverseGear;
}

void ControlPresser::Steer(int side) {
  // Switching from left to right sends one event, without a release between.
  side = side > 0 ? 1 : (side < 0 ? -1 : 0);
  if (side == steer_ || !input_) return;
  if (side == 0)
    input_->SteerRelease();
  else
    input_->Steer(side < 0);
  steer_ = side;
  ++presses_;
}

void ControlPresser::Throttle(bool held) {
  if (held == throttle_ || !input_) return;
  if (held)
    input_->Throttle();
  else
    input_->ThrottleRalease();
  throttle_ = held;
  ++presses_;
}

void ControlPresser::Brake(bool held) {
  if (held == brake_ || !input_) return;
  input_->Brake(held);
  brake_ = held;
  ++presses_;
}

void ControlPresser::Reverse(bool on) {
  if (on == reverse_ || !input_) return;
  Throttle(false);
  input_->ToggleReverse();
  reverse_ = on;
  ++presses_;
}

void ControlPresser::ReleaseAll() {
  Steer(0);
  Throttle(false);
  Brake(false);
}

}  // namespace kerb::autopilot
