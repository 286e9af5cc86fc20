// The implicit wheel-spin solve of one wheel for one step: the new spin whose tyre force agrees
// with the spin change it causes (WheelCollider.cpp's model, docs/physics.md).
#pragma once

#include "engine/physics/PhysicsTypes.h"

namespace kerb {

struct SpinResult {
  double omega;
  double fx;
};

// Solves I (w' - w) / h = motor - r Fx(w') - damping w' - brake sign(w') for w', with the
// brake holding the wheel still whenever it can; Fx follows `curve` under `load`, shares the
// friction ellipse with the sideways force `fyRaw` (of at most `fyMax`), and is 0 without load.
// Doubles throughout, so a brake torque of the float maximum stays finite.
SpinResult SolveWheelSpin(double omega, double h, double inertia, double radius, double motor, double brake,
                          double damping, double vx, double load, const WheelFrictionCurve& curve, double fyRaw,
                          double fyMax);

}  // namespace kerb
