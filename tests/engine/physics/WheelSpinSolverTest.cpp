// The wheel-spin solve: the same answer, bit for bit, as the plain bisection it speeds up, and
// the physical cases it must get right (a held brake, a free wheel, a spinning or locked tyre).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/physics/WheelSpinSolver.h"

namespace kerb {
namespace {

// The solve as first written: one halving at a time. Runs in replays and golden digests depend
// on the optimised one agreeing with it exactly.
SpinResult PlainBisection(double omega, double h, double inertia, double radius, double motor, double brake,
                          double damping, double vx, double load, const WheelFrictionCurve& curve, double fyRaw,
                          double fyMax) {
  const double fxMax = curve.Peak() * load;
  const double denom = std::max(std::fabs(vx), 1.0);
  auto force = [&](double w) -> double {
    if (load <= 0 || fxMax <= 0) return 0.0;
    double slip = (w * radius - vx) / denom;
    double f = (slip >= 0 ? 1.0 : -1.0) * curve.Evaluate(static_cast<float>(slip)) * load;
    if (fyMax > 0) {
      double e = (f / fxMax) * (f / fxMax) + (fyRaw / fyMax) * (fyRaw / fyMax);
      if (e > 1) f /= std::sqrt(e);
    }
    return f;
  };
  const double k = h * radius / inertia;
  const double d = 1.0 + h * std::max(0.0, damping) / inertia;
  const double target = omega + h * motor / inertia;
  const double b = h * std::max(0.0, brake) / inertia;
  const double f0 = k * force(0.0);
  if (std::fabs(target - f0) <= b) return {0.0, force(0.0)};
  const double bound = k * fxMax;
  double lo, hi, sign;
  if (target - f0 > b) {
    lo = 0;
    hi = (target - b + bound) / d;
    sign = 1;
  } else {
    lo = (target + b - bound) / d;
    hi = 0;
    sign = -1;
  }
  for (int i = 0; i < 40; ++i) {
    double mid = 0.5 * (lo + hi);
    double r = d * mid + k * force(mid) + sign * b - target;
    (r > 0 ? hi : lo) = mid;
  }
  double w = 0.5 * (lo + hi);
  return {w, force(w)};
}

struct Input {
  double omega, h, inertia, radius, motor, brake, damping, vx, load;
  WheelFrictionCurve curve;
  double fyRaw, fyMax;
};

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameAsPlain(const Input& in) {
  SpinResult fast = SolveWheelSpin(in.omega, in.h, in.inertia, in.radius, in.motor, in.brake, in.damping, in.vx,
                                   in.load, in.curve, in.fyRaw, in.fyMax);
  SpinResult plain = PlainBisection(in.omega, in.h, in.inertia, in.radius, in.motor, in.brake, in.damping, in.vx,
                                    in.load, in.curve, in.fyRaw, in.fyMax);
  EXPECT_TRUE(SameBits(fast.omega, plain.omega)) << fast.omega << " vs " << plain.omega;
  EXPECT_TRUE(SameBits(fast.fx, plain.fx)) << fast.fx << " vs " << plain.fx;
}

const WheelFrictionCurve kTyre{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};

TEST(WheelSpinSolverTest, AgreesBitForBitWithThePlainBisection) {
  const double h = 1.0 / 240;
  const double fMax = std::numeric_limits<float>::max();
  const std::vector<Input> cases = {
      {0, h, 1.5, 0.35, 0, 0, 0.25, 0, 3500, kTyre, 0, 3500},               // standing, nothing applied
      {28, h, 1.5, 0.35, 900, 0, 0.25, 10, 3500, kTyre, 200, 3500},         // driving on
      {80, h, 1.5, 0.35, 4000, 0, 0.25, 3, 3500, kTyre, 0, 3500},           // wheelspin past the peak
      {30, h, 1.5, 0.35, 0, 6000, 0.25, 10, 3500, kTyre, 0, 3500},          // hard braking
      {-20, h, 1.5, 0.35, -900, 0, 0.25, -7, 3500, kTyre, -500, 3500},      // reversing
      {15, h, 1.5, 0.35, 300, 0, 0.25, 5, 3500, kTyre, 3400, 3500},         // cornering at the limit
      {40, h, 1.5, 0.35, 500, 0, 0.25, 0, 0, kTyre, 0, 0},                  // in the air
      {10, h, 1.5, 0.35, fMax, 0, 0.25, 2, 3500, kTyre, 0, 3500},           // motor at the float maximum
      {10, h, 1.5, 0.35, 0, fMax, 0.25, 2, 3500, kTyre, 0, 3500},           // brake at the float maximum
      {5, h, 1.5, 0, 200, 0, 0.25, 3, 3500, kTyre, 0, 3500},                // no radius
      {5, h, 1.5, 0.35, 200, 0, 0.25, 3, 3500, {0, 1, 0, 1, 1}, 0, 3500},   // a curve with no slope
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectSameAsPlain(cases[i]);
  }
  // And over a spread of states a drive goes through.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  for (int i = 0; i < 2000; ++i) {
    Input in{60 * u(rng), h, 0.5 + std::fabs(u(rng)), 0.3 + 0.2 * std::fabs(u(rng)), 3000 * u(rng),
             std::max(0.0, 5000 * u(rng)), 0.25, 30 * u(rng), std::max(0.0, 8000 * u(rng)), kTyre,
             3000 * u(rng), 0};
    in.fyMax = in.load * kTyre.Peak();
    SCOPED_TRACE(i);
    ExpectSameAsPlain(in);
  }
}

TEST(WheelSpinSolverTest, PhysicalCases) {
  const double h = 1.0 / 240, inertia = 1.5, r = 0.35;
  // A brake stronger than the drive holds the wheel still.
  EXPECT_EQ(SolveWheelSpin(20, h, inertia, r, 500, 1e6, 0.25, 7, 3500, kTyre, 0, 3500).omega, 0.0);
  // A free wheel in the air only speeds up by the motor, less the damping.
  const double d = 1 + h * 0.25 / inertia;
  EXPECT_NEAR(SolveWheelSpin(10, h, inertia, r, 300, 0, 0.25, 0, 0, kTyre, 0, 0).omega, (10 + h * 300 / inertia) / d,
              1e-9);
  // Rolling with the road under no torque, the tyre barely pushes: spin stays at v / r.
  SpinResult rolling = SolveWheelSpin(10 / r, h, inertia, r, 0, 0, 0, 10, 3500, kTyre, 0, 3500);
  EXPECT_NEAR(rolling.omega, 10 / r, 1e-3);
  EXPECT_LT(std::fabs(rolling.fx), 50);
  // A strong motor spins the wheel up against the ground; the tyre pushes forward, no more
  // than its peak.
  SpinResult spinning = SolveWheelSpin(10 / r, h, inertia, r, 5000, 0, 0.25, 10, 3500, kTyre, 0, 3500);
  EXPECT_GT(spinning.omega, 10 / r);
  EXPECT_GT(spinning.fx, 0);
  EXPECT_LE(spinning.fx, 3500 * kTyre.Peak() + 1e-6);
}

}  // namespace
}  // namespace kerb
