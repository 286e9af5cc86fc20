// The wheel-spin solve: a bisection of fixed length, two halvings at a time.
#include "engine/physics/WheelSpinSolver.h"

#include <algorithm>
#include <cmath>

namespace kerb {

namespace {
constexpr int kHalvings = 40;
static_assert(kHalvings % 2 == 0, "the halvings are taken two at a time");
}  // namespace

SpinResult SolveWheelSpin(double omega, double h, double inertia, double radius, double motor, double brake,
                          double damping, double vx, double load, const WheelFrictionCurve& curve, double fyRaw,
                          double fyMax) {
  const double fxMax = curve.Peak() * load;
  const double denom = std::max(std::fabs(vx), 1.0);
  auto force = [&](double w) -> double {
    if (load <= 0 || fxMax <= 0) return 0.0;
    double slip = (w * radius - vx) / denom;
    double f = (slip >= 0 ? 1.0 : -1.0) * curve.Evaluate(static_cast<float>(slip)) * load;
    // Friction ellipse shared with the sideways force.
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
  // residual(w) = d w + k Fx(w) + sign b - target: negative at lo, positive at hi.
  auto residual = [&](double w) { return d * w + k * force(w) + sign * b - target; };
  // Each halving waits for the last one's residual, and a residual is several divisions long.
  // The residuals at this midpoint and at both midpoints the next halving may take are
  // independent, so they are worked out together and the right one kept: the same midpoints
  // and signs as one halving at a time, in half the waiting.
  for (int i = 0; i < kHalvings; i += 2) {
    const double mid = 0.5 * (lo + hi);
    const double lowerMid = 0.5 * (lo + mid);   // the next midpoint if the root lies below mid
    const double upperMid = 0.5 * (mid + hi);   // and if it lies above
    const double r = residual(mid);
    const double lowerR = residual(lowerMid);
    const double upperR = residual(upperMid);
    if (r > 0) {
      hi = mid;
      (lowerR > 0 ? hi : lo) = lowerMid;
    } else {
      lo = mid;
      (upperR > 0 ? hi : lo) = upperMid;
    }
  }
  double w = 0.5 * (lo + hi);
  return {w, force(w)};
}

}  // namespace kerb
