// Ground-plane poses for planning: x and z in metres, yaw in radians (0 faces +z, positive
// turns toward +x, as the engine's heading); a positive curvature turns right.
#pragma once

#include <cmath>

namespace kerb::autopilot {

inline constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
  double x = 0, z = 0;
  Vec2 operator+(Vec2 o) const { return {x + o.x, z + o.z}; }
  Vec2 operator-(Vec2 o) const { return {x - o.x, z - o.z}; }
  Vec2 operator*(double s) const { return {x * s, z * s}; }
  double Length() const { return std::hypot(x, z); }
};

inline double Dot(Vec2 a, Vec2 b) { return a.x * b.x + a.z * b.z; }
// Positive when b lies to the right of a.
inline double CrossRight(Vec2 a, Vec2 b) { return a.z * b.x - a.x * b.z; }

// Into (-pi, pi].
inline double WrapAngle(double a) {
  a = std::fmod(a + kPi, 2 * kPi);
  if (a < 0) a += 2 * kPi;
  return a - kPi;
}

inline Vec2 Heading(double yaw) { return {std::sin(yaw), std::cos(yaw)}; }
inline Vec2 RightOf(double yaw) { return {std::cos(yaw), -std::sin(yaw)}; }

struct Pose2 {
  double x = 0, z = 0, yaw = 0;
  Vec2 position() const { return {x, z}; }
  // A point given in this pose's frame (right, forward).
  Vec2 Local(double right, double forward) const {
    return position() + RightOf(yaw) * right + Heading(yaw) * forward;
  }
};

// Moves along an arc of curvature `k` by the signed distance `s` (negative drives backwards).
inline Pose2 Advance(const Pose2& p, double k, double s) {
  if (std::fabs(k) < 1e-9) return {p.x + std::sin(p.yaw) * s, p.z + std::cos(p.yaw) * s, p.yaw};
  double yaw2 = p.yaw + k * s;
  // The centre of the turn lies 1/k to the right.
  double cx = p.x + std::cos(p.yaw) / k, cz = p.z - std::sin(p.yaw) / k;
  return {cx - std::cos(yaw2) / k, cz + std::sin(yaw2) / k, WrapAngle(yaw2)};
}

}  // namespace kerb::autopilot
