// The bezier maths against the polynomials written out, and the sampled length against
// arc lengths known in closed form.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "game/traffic/Bezier.h"
#include "tests/support/ExpectNear.h"

namespace kerb {
namespace {

using test::ExpectNear;

// y = x^2 for x in -1..1 as a quadratic bezier: x = 2t - 1, y = (1 - 2t)^2.
const Vec3 kQ0{-1, 1, 0}, kQ1{0, -1, 0}, kQ2{1, 1, 0};

TEST(BezierTest, QuadraticPointAndDerivativeFollowTheParabola) {
  for (float t : {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 1.0f}) {
    float x = 2 * t - 1;
    ExpectNear(Bezier::GetPoint(kQ0, kQ1, kQ2, t), {x, x * x, 0});
    // dx/dt = 2, dy/dt = 2x * 2
    ExpectNear(Bezier::GetFirstDerivative(kQ0, kQ1, kQ2, t), {2, 4 * x, 0});
  }
}

TEST(BezierTest, PointsClampTButTheQuadraticDerivativeDoesNot) {
  ExpectNear(Bezier::GetPoint(kQ0, kQ1, kQ2, -0.5f), kQ0);
  ExpectNear(Bezier::GetPoint(kQ0, kQ1, kQ2, 1.5f), kQ2);
  // x = 2 at t = 1.5 on the extended parabola: dy/dt = 8.
  ExpectNear(Bezier::GetFirstDerivative(kQ0, kQ1, kQ2, 1.5f), {2, 8, 0});
  Vec3 c0{0, 0, 0}, c1{1, 0, 0}, c2{2, 0, 0}, c3{3, 0, 0};
  ExpectNear(Bezier::GetPoint(c0, c1, c2, c3, 2.0f), c3);
  ExpectNear(Bezier::GetFirstDerivative(c0, c1, c2, c3, 2.0f), Bezier::GetFirstDerivative(c0, c1, c2, c3, 1.0f));
}

TEST(BezierTest, CubicPointAndDerivativeFollowTheCubic) {
  // x = t, y = t^3 for control points at thirds along x and y only at the end.
  Vec3 p0{0, 0, 0}, p1{1.0f / 3, 0, 0}, p2{2.0f / 3, 0, 0}, p3{1, 1, 0};
  for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
    ExpectNear(Bezier::GetPoint(p0, p1, p2, p3, t), {t, t * t * t, 0});
    ExpectNear(Bezier::GetFirstDerivative(p0, p1, p2, p3, t), {1, 3 * t * t, 0});
  }
}

struct LengthCase {
  const char* name;
  bool cubic;
  Vec3 p0, p1, p2, p3;
  int accuracy;
  float expected;
  float tolerance;
};

TEST(BezierTest, SampledLengthsApproachTheArcLength) {
  const float parabola = std::sqrt(5.0f) + std::asinh(2.0f) / 2.0f;  // arc of y = x^2, -1..1
  // Quarter circle of radius 1 with the usual cubic handles: arc length pi/2 within 0.03 %.
  const float k = 0.5522847f;
  const std::vector<LengthCase> cases = {
      {"straight quadratic", false, {0, 0, 0}, {0, 0, 5}, {0, 0, 10}, {}, 10, 10.0f, 1e-4f},
      {"straight cubic", true, {1, 2, 3}, {2, 2, 3}, {3, 2, 3}, {5, 2, 3}, 10, 4.0f, 1e-4f},
      {"parabola, fine", false, kQ0, kQ1, kQ2, {}, 2000, parabola, 1e-3f},
      {"parabola, two samples is the chord", false, kQ0, kQ1, kQ2, {}, 2, 2.0f, 1e-5f},
      {"quarter circle, fine", true, {1, 0, 0}, {1, k, 0}, {k, 1, 0}, {0, 1, 0}, 2000, kPi / 2, 1e-3f},
  };
  for (const auto& c : cases) {
    float got = c.cubic ? Bezier::GetLength(c.p0, c.p1, c.p2, c.p3, c.accuracy)
                        : Bezier::GetLength(c.p0, c.p1, c.p2, c.accuracy);
    EXPECT_NEAR(got, c.expected, c.tolerance) << c.name;
  }
}

TEST(BezierTest, TenSamplesAreTheNineSegmentPolyline) {
  float polyline = 0;
  for (int i = 1; i < 10; ++i) {
    float a = 2.0f * (i - 1) / 9.0f - 1, b = 2.0f * i / 9.0f - 1;
    polyline += std::hypot(b - a, b * b - a * a);
  }
  EXPECT_NEAR(Bezier::GetLength(kQ0, kQ1, kQ2, 10), polyline, 1e-4f);
  EXPECT_LT(polyline, std::sqrt(5.0f) + std::asinh(2.0f) / 2.0f);
}

TEST(BezierTest, AccuracyOfOneOrLessIsRefused) {
  for (int accuracy : {1, 0, -3}) {
    Log::Clear();
    EXPECT_EQ(Bezier::GetLength(kQ0, kQ1, kQ2, accuracy), 0.0f);
    EXPECT_EQ(Bezier::GetLength(kQ0, kQ1, kQ2, kQ2, accuracy), 0.0f);
    EXPECT_EQ(Log::Count(LogLevel::Error), 2);
    EXPECT_TRUE(Log::Contains(LogLevel::Error, "GetLength accuracy must be higher than 1!"));
  }
}

}  // namespace
}  // namespace kerb
