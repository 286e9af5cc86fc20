// Rotation and interpolation maths behind Math.h.
#include "engine/base/Math.h"

namespace kerb {

// Computes angles, rotations and gradual steps for vectors, quaternions, colours and scalars,
// converting between degrees and radians around the trigonometric calls. Nothing is kept between
// calls except the velocity that SmoothDamp's caller holds. A quaternion product applies its
// right-hand factor first, which fixes the order of factors in Euler and the formulas in
// EulerAngles. RotateTowards builds on Angle and Slerp, and the scalar angle helpers build on
// DeltaAngle and, through it, Repeat.
float Angle(Vec3 a, Vec3 b) {
  float d = std::sqrt(a.SqrLength() * b.SqrLength());
  if (d < 1e-12f) return 0.0f;
  // Rounding can push the cosine just past 1, where acos would give NaN.
  return std::acos(Clamp(Dot(a, b) / d, -1.0f, 1.0f)) * kRad2Deg;
}

float SignedAngle(Vec3 a, Vec3 b, Vec3 axis) {
  float angle = Angle(a, b);
  // The cross product gives the sign: Right to Up about Forward is +90, and Up to Right is -90.
  return Dot(axis, Cross(a, b)) < 0 ? -angle : angle;
}

Vec3 ProjectOnPlane(Vec3 v, Vec3 normal) {
  float sq = normal.SqrLength();
  if (sq < 1e-12f) return v;
  // Dividing by the squared length lets the normal have any length: v (1,2,0) with normal (0,2,0)
  // gives (1,0,0).
  return v - normal * (Dot(v, normal) / sq);
}

Vec3 LerpVec(Vec3 a, Vec3 b, float t) {
  t = Clamp01(t);
  return a + (b - a) * t;
}

Vec3 MoveTowardsVec(Vec3 current, Vec3 target, float maxStep) {
  Vec3 d = target - current;
  float len = d.Length();
  if (len <= maxStep || len < 1e-9f) return target;
  return current + d / len * maxStep;
}

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
  Vec3 n = axis.Normalized();
  float half = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(half);
  return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::Euler(Vec3 d) {
  // z first, then x, then y: q = qy * qx * qz.
  return AngleAxis(d.y, Vec3::Up()) * AngleAxis(d.x, Vec3::Right()) *
         AngleAxis(d.z, Vec3::Forward());
}

Quat Quat::operator*(Quat o) const {
  return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
          w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::operator*(Vec3 v) const {
  Vec3 u{x, y, z};
  Vec3 t = Cross(u, v) * 2.0f;
  // Rotates without building a matrix; this form holds only for a unit quaternion.
  return v + t * w + Cross(u, t);
}

Quat Quat::Normalized() const {
  float l = std::sqrt(x * x + y * y + z * z + w * w);
  if (l < 1e-9f) return Identity();
  return {x / l, y / l, z / l, w / l};
}

static float Wrap360(float a) {
  a = std::fmod(a, 360.0f);
  if (a < 0) a += 360.0f;
  // A tiny negative angle plus 360 can round to exactly 360, so it is wrapped once more to stay
  // below it.
  if (a >= 360.0f) a -= 360.0f;
  return a;
}

Vec3 Quat::EulerAngles() const {
  // Inverse of Euler(): R = Ry * Rx * Rz.
  Quat q = Normalized();
  float sinX = 2.0f * (q.w * q.x - q.y * q.z);
  float ex, ey, ez;
  // With x at 90 or -90 the y and z turns share one axis, so z is set to 0 and y takes the whole
  // turn.
  if (std::fabs(sinX) >= 0.99999f) {
    ex = std::copysign(90.0f, sinX);
    ey = std::atan2(2.0f * (q.w * q.y - q.x * q.z), 1.0f - 2.0f * (q.y * q.y + q.z * q.z)) * kRad2Deg;
    ez = 0;
  } else {
    ex = std::asin(sinX) * kRad2Deg;
    ey = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y)) * kRad2Deg;
    ez = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z)) * kRad2Deg;
  }
  return {Wrap360(ex), Wrap360(ey), Wrap360(ez)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
  Vec3 f = forward.Normalized();
  if (f.SqrLength() < 1e-12f) return Identity();
  Vec3 r = Cross(up, f);
  if (r.SqrLength() < 1e-12f) {
    // forward parallel to up: pick any right axis
    r = Cross(std::fabs(f.y) < 0.9f ? Vec3::Up() : Vec3::Right(), f);
  }
  r = r.Normalized();
  Vec3 u = Cross(f, r);
  // Rotation matrix with columns r, u, f.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quat q;
  // Each branch first solves for a component that is well away from zero (s is four times it) and
  // divides by that. For a half turn w is 0, so the largest diagonal entry chooses x, y or z
  // instead.
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2.0f;
    q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
  }
  return q.Normalized();
}

Quat Quat::FromToRotation(Vec3 from, Vec3 to) {
  Vec3 a = from.Normalized(), b = to.Normalized();
  float d = Dot(a, b);
  if (d > 0.999999f) return Identity();
  // Opposite directions have a cross product near zero, so a perpendicular axis is made from
  // Right, or from Up when a lies along Right.
  if (d < -0.999999f) {
    Vec3 axis = Cross(Vec3::Right(), a);
    if (axis.SqrLength() < 1e-6f) axis = Cross(Vec3::Up(), a);
    return AngleAxis(180.0f, axis);
  }
  Vec3 c = Cross(a, b);
  // The cross product and 1 + cosine are in the ratio of the half angle's sine and cosine, so
  // normalising is enough. Right to Up gives (0,0,1,1), a 90 degree turn about Forward.
  return Quat{c.x, c.y, c.z, 1.0f + d}.Normalized();
}

float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float Angle(Quat a, Quat b) {
  // q and -q are the same rotation, hence fabs; the dot product is the cosine of half the angle,
  // hence the doubling below.
  float d = std::min(std::fabs(Dot(a.Normalized(), b.Normalized())), 1.0f);
  return d > 0.999999f ? 0.0f : std::acos(d) * 2.0f * kRad2Deg;
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  float d = Dot(a, b);
  // Negating b keeps its rotation but makes the blend take the shorter way.
  if (d < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  // For nearly equal rotations sin(theta) nears zero and the division below would break down, so
  // blend linearly.
  if (d > 0.9995f) {
    return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                a.w + (b.w - a.w) * t}
        .Normalized();
  }
  float theta = std::acos(d);
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
  return Quat{a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb}
      .Normalized();
}

Quat Quat::RotateTowards(Quat from, Quat to, float maxDegrees) {
  float angle = Angle(from, to);
  if (angle < 1e-6f) return to;
  // With 90 degrees to go and a limit of 30, t is 1/3.
  return Slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

Color LerpColor(Color a, Color b, float t) {
  t = Clamp01(t);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
          a.a + (b.a - a.a) * t};
}

float Repeat(float t, float length) {
  // floor, unlike fmod, wraps negatives upward: -30 with length 360 gives 330.
  return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float DeltaAngle(float current, float target) {
  float d = Repeat(target - current, 360.0f);
  // From 350 to 10, Repeat gives 20; from 10 to 350 it gives 340, which becomes -20.
  if (d > 180.0f) d -= 360.0f;
  return d;
}

float LerpAngle(float a, float b, float t) {
  return a + DeltaAngle(a, b) * Clamp01(t);
}

float MoveTowards(float current, float target, float maxStep) {
  if (std::fabs(target - current) <= maxStep) return target;
  return current + Sign(target - current) * maxStep;
}

float MoveTowardsAngle(float current, float target, float maxStep) {
  float d = DeltaAngle(current, target);
  // Returns the target as given, not current + d: from 350 to 10, a step of 30 returns 10, while a
  // step of 5 returns 355.
  if (-maxStep < d && d < maxStep) return target;
  return MoveTowards(current, current + d, maxStep);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt,
                 float maxSpeed) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * dt;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float original = target;
  float maxChange = maxSpeed * smoothTime;
  // Limiting the gap limits the speed: maxSpeed 10 and smoothTime 0.5 allow a gap of 5.
  change = Clamp(change, -maxChange, maxChange);
  target = current - change;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * e;
  float out = target + (change + temp) * e;
  // Tests against the caller's target, because the clamp may have moved the local one; a step that
  // crosses it lands exactly on it.
  if ((original - current > 0.0f) == (out > original)) {
    out = original;
    velocity = (out - original) / dt;
  }
  return out;
}

}  // namespace kerb
