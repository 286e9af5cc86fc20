// Bezier evaluation and sampled length.
#include "game/traffic/Bezier.h"

#include "engine/base/Log.h"

namespace kerb {

// Evaluates curves as weighted sums of their control points, with weights that add up to 1, so t =
// 0 gives the first point and t = 1 the last. The derivatives are per unit of t, not unit vectors,
// and their length varies along the curve. GetLength has no closed formula behind it: both forms
// pass their GetPoint to one shared sampler.
Vec3 Bezier::GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, float t) {
  t = Clamp01(t);
  float u = 1.0f - t;
  return p0 * (u * u) + p1 * (2.0f * u * t) + p2 * (t * t);
}

Vec3 Bezier::GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, float t) {
  return (p1 - p0) * (2.0f * (1.0f - t)) + (p2 - p1) * (2.0f * t);
}

Vec3 Bezier::GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  t = Clamp01(t);
  float u = 1.0f - t;
  return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

Vec3 Bezier::GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t) {
  t = Clamp01(t);
  float u = 1.0f - t;
  return (p1 - p0) * (3.0f * u * u) + (p2 - p1) * (6.0f * u * t) + (p3 - p2) * (3.0f * t * t);
}

namespace {
// Dividing by accuracy - 1 puts the last sample exactly on the end: 10 samples make nine chords, 2
// only the straight line between the ends. Chords cut corners, so few samples measure a bent curve
// short.
template <class PointAt>
float SampledLength(int accuracy, PointAt pointAt) {
  if (accuracy <= 1) {
    Log::Error("GetLength accuracy must be higher than 1!");
    return 0.0f;
  }
  float length = 0.0f;
  Vec3 previous = pointAt(0.0f);
  for (int i = 1; i < accuracy; ++i) {
    Vec3 p = pointAt(static_cast<float>(i) / static_cast<float>(accuracy - 1));
    length += Distance(previous, p);
    previous = p;
  }
  return length;
}
}  // namespace

float Bezier::GetLength(Vec3 p0, Vec3 p1, Vec3 p2, int Accuracy) {
  return SampledLength(Accuracy, [&](float t) { return GetPoint(p0, p1, p2, t); });
}

float Bezier::GetLength(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int Accuracy) {
  return SampledLength(Accuracy, [&](float t) { return GetPoint(p0, p1, p2, p3, t); });
}

}  // namespace kerb
