// Segment queries of the edit-time path.
#include "game/traffic/BezierCurve.h"

#include "game/traffic/Bezier.h"

namespace kerb {

// Maps a segment number to four consecutive entries of Points and hands them to the Bezier maths.
// Neighbouring segments share an entry, so segment 1 starts at point 3, where segment 0 ends. The
// curve queries check HasSegment first and fall back to a zero or identity result.
KERB_REGISTER_COMPONENT(BezierCurve)

Vec3 BezierCurve::GetPointPos(int i) const {
  if (i < 0 || i >= static_cast<int>(Points.size())) {
    Log::Error("Invalid wanted point, there isn't enough points available!");
    return Vec3{};
  }
  return Points[static_cast<size_t>(i)];
}

// Segment 0 never counts as a jump, and a segment outside the list gives false without logging an
// error.
bool BezierCurve::IsTeleportPoint(int StartingPoint) const {
  int first = StartingPoint * 3;
  if (first < 3 || first + 2 >= static_cast<int>(Points.size())) return false;
  return Points[static_cast<size_t>(first + 1)] == Vec3{} && Points[static_cast<size_t>(first + 2)] == Vec3{};
}

// Four points hold one segment and seven hold two; with six, segment 1 is refused because its end
// would be entry 6.
bool BezierCurve::HasSegment(int StartingPoint) const {
  int first = StartingPoint * 3;
  if (first < 0 || first + 3 > static_cast<int>(Points.size()) - 1) {
    Log::Error("Invalid wanted point, there isn't enough points available!");
    return false;
  }
  return true;
}

// World space adds only the object's position, so its rotation and scale do not affect the path. A
// missing segment gives the zero vector in either space.
Vec3 BezierCurve::GetPoint(float t, int StartingPoint, bool InWorldSpace) const {
  if (!HasSegment(StartingPoint)) return Vec3{};
  size_t s = static_cast<size_t>(StartingPoint) * 3;
  Vec3 p = Bezier::GetPoint(Points[s], Points[s + 1], Points[s + 2], Points[s + 3], t);
  return InWorldSpace ? p + transform().position() : p;
}

float BezierCurve::GetLength(int StartingPoint, int Accuracy) const {
  if (!HasSegment(StartingPoint)) return 0.0f;
  size_t s = static_cast<size_t>(StartingPoint) * 3;
  return Bezier::GetLength(Points[s], Points[s + 1], Points[s + 2], Points[s + 3], Accuracy);
}

Vec3 BezierCurve::GetVelocity(float t, int StartingPoint) const {
  if (!HasSegment(StartingPoint)) return Vec3{};
  size_t s = static_cast<size_t>(StartingPoint) * 3;
  return Bezier::GetFirstDerivative(Points[s], Points[s + 1], Points[s + 2], Points[s + 3], t);
}

// A zero tangent, which a missing segment also yields, has no direction to look along and gives
// the identity.
Quat BezierCurve::GetDirection(float t, int StartingPoint) const {
  Vec3 v = GetVelocity(t, StartingPoint).Normalized();
  if (v == Vec3{}) return Quat::Identity();
  return Quat::LookRotation(v);
}

}  // namespace kerb
