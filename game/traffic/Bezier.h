// Quadratic and cubic bezier curves: points, first derivatives and sampled lengths, the maths
// every traffic lane is made of.
#pragma once

#include "engine/base/Math.h"

namespace kerb {

class Bezier {
 public:
  // t is clamped to 0..1.
  static Vec3 GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, float t);
  // t is not clamped: the derivative extends the parabola beyond its ends.
  static Vec3 GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, float t);
  // t is clamped to 0..1.
  static Vec3 GetPoint(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t);
  static Vec3 GetFirstDerivative(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, float t);
  // Length of the polyline through Accuracy evenly spaced samples, both ends included; an
  // Accuracy of 1 or less is refused with a logged error and gives 0.
  static float GetLength(Vec3 p0, Vec3 p1, Vec3 p2, int Accuracy);
  static float GetLength(Vec3 p0, Vec3 p1, Vec3 p2, Vec3 p3, int Accuracy);
};

}  // namespace kerb
