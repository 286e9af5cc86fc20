// Lane curve queries from the caches, and the authoring edits that keep the caches current.
#include "game/traffic/LaneBezierHandler.h"

#include <cmath>
#include <cstring>

#include "engine/physics/PhysicsWorld.h"
#include "game/traffic/Bezier.h"

namespace kerb {

// Answers position, length and direction queries for a lane from cached values, and rebuilds those
// caches after authoring edits. The scene objects are the source: UpdateCachedPoints copies their
// positions into CachedPoints, from which length and directions are then derived. The number of
// entries in BezierPoints selects a straight line, a quadratic or a cubic curve. Moving a lane
// object directly leaves the caches stale until they are regenerated.
KERB_REGISTER_COMPONENT(LaneBezierHandler)

void LaneBezierHandler::OnCreate() {
  // Only the points are refreshed here; the stored length and directions stay as they were loaded
  // or authored.
  if (IsStartPoint && EndPoint) UpdateCachedPoints();
}

void LaneBezierHandler::UpdateCachedPoints() {
  if (!IsStartPoint || !EndPoint) return;
  CachedPoints[0] = transform().position();
  // A missing control point leaves a zero vector in its slot. With an empty list or a single
  // entry, the queries skip the unused slots by count, so that zero never bends the curve.
  CachedPoints[1] = BezierPoints.size() >= 1 && BezierPoints[0] ? BezierPoints[0]->transform().position() : Vec3{};
  CachedPoints[2] = BezierPoints.size() >= 2 && BezierPoints[1] ? BezierPoints[1]->transform().position() : Vec3{};
  CachedPoints[3] = EndPoint->transform().position();
}

Vec3 LaneBezierHandler::GetPoint(int i) const {
  if (i < 0 || i > 3) return Vec3{};
  return CachedPoints[static_cast<size_t>(i)];
}

// Moving the start object also carries its children along, which is why the caches are rebuilt
// from all the objects and not just for slot i.
void LaneBezierHandler::SetPoint(int i, Vec3 NewPos) {
  GameObject* target = nullptr;
  if (i == 0) target = &gameObject();
  else if (i == 1 && BezierPoints.size() >= 1) target = BezierPoints[0].get();
  else if (i == 2 && BezierPoints.size() >= 2) target = BezierPoints[1].get();
  else if (i == 3) target = EndPoint.get();
  if (target) target->transform().SetPosition(NewPos);
  RegenerateCaches();
}

// The curves clamp t but the straight line does not: on a straight lane 10 long, t = 1.2 gives a
// position 12 from the start.
Vec3 LaneBezierHandler::GetPosition(float t, bool UseBezierCurve) const {
  const auto& p = CachedPoints;
  if (t == 0.0f) return p[0];
  if (t == 1.0f) return p[3];
  int n = ControlPointCount();
  if (UseBezierCurve && n >= 2) return Bezier::GetPoint(p[0], p[1], p[2], p[3], t);
  if (UseBezierCurve && n == 1) return Bezier::GetPoint(p[0], p[1], p[3], t);
  return p[0] + (p[3] - p[0]) * t;
}

float LaneBezierHandler::MeasureLength(int accuracy) const {
  const auto& p = CachedPoints;
  int n = ControlPointCount();
  if (n >= 2) return Bezier::GetLength(p[0], p[1], p[2], p[3], accuracy);
  if (n == 1) return Bezier::GetLength(p[0], p[1], p[3], accuracy);
  return Distance(p[0], p[3]);
}

// A positive cached length is returned whatever Accuracy is asked for; 0 counts as not yet
// measured.
float LaneBezierHandler::GetLength(int Accuracy, bool ForceRegen) {
  if (CachedLength > 0.0f && !ForceRegen) return CachedLength;
  CachedLength = MeasureLength(Accuracy);
  return CachedLength;
}

Vec3 LaneBezierHandler::GetVelocity(float t) const {
  const auto& p = CachedPoints;
  int n = ControlPointCount();
  if (n >= 2) return Bezier::GetFirstDerivative(p[0], p[1], p[2], p[3], t);
  if (n == 1) return Bezier::GetFirstDerivative(p[0], p[1], p[3], t);
  return p[3] - p[0];
}

// Entry k stands for t = k x 0.2 and nothing is blended between entries, so directions change in
// steps: t = 0.5 gives 2.5 and takes entry 2, t = 0.55 gives 2.75 and takes entry 3.
size_t LaneBezierHandler::DirectionIndex(float t) {
  // std::nearbyint rounds halves to the even neighbour under the default rounding mode.
  int k = static_cast<int>(std::nearbyint(Clamp01(t) * 5.0f));
  return static_cast<size_t>(ClampInt(k, 0, 5));
}

Quat LaneBezierHandler::GetDirection(float t) const { return CachedDir[DirectionIndex(t)]; }

// Although const, this writes the mutable heading caches, so two threads must not call it on the
// same lane at once.
float LaneBezierHandler::GetDirectionYaw(float t) const {
  const size_t k = DirectionIndex(t);
  const Quat& q = CachedDir[k];
  // Compared bit for bit: a NaN entry is worked out every time, and -0 is not taken for 0.
  if (!yawKnown_[k] || std::memcmp(&yawOf_[k], &q, sizeof(Quat)) != 0) {
    yaw_[k] = q.EulerAngles().y;
    yawOf_[k] = q;
    yawKnown_[k] = true;
  }
  return yaw_[k];
}

Quat LaneBezierHandler::DirectionFromCurve(float t) const {
  Vec3 v = GetVelocity(t);
  // The tangent vanishes at an end whose control point lies on it, so the line from start to end
  // is used instead. If the two ends coincide as well, the identity is returned.
  if (v.SqrLength() < 1e-10f) v = CachedPoints[3] - CachedPoints[0];
  if (v.SqrLength() < 1e-10f) return Quat::Identity();
  // A lane that climbs straight up has no heading: keep the world's forward as its up.
  Vec3 dir = v.Normalized();
  // A dot product above 0.999 means within about 2.6 degrees of vertical, up or down, where the up
  // vector would be almost parallel to the view direction.
  Vec3 up = std::fabs(Dot(dir, Vec3::Up())) > 0.999f ? Vec3::Forward() : Vec3::Up();
  return Quat::LookRotation(dir, up);
}

// Authored entries are kept, unlike in RegenerateCaches, which overwrites all six. CachedPoints
// must be current before this is called.
void LaneBezierHandler::FillMissingDirections() {
  for (size_t k = 0; k < CachedDir.size(); ++k)
    if (IsUnsetDirection(CachedDir[k])) CachedDir[k] = DirectionFromCurve(static_cast<float>(k) * 0.2f);
}

// The points must come first because length and directions are computed from them. The length is
// forced, as the old positive value would otherwise be returned. Without a start flag or EndPoint,
// the points already cached are used.
void LaneBezierHandler::RegenerateCaches() {
  UpdateCachedPoints();
  GetLength(10, true);
  for (size_t k = 0; k < CachedDir.size(); ++k) CachedDir[k] = DirectionFromCurve(static_cast<float>(k) * 0.2f);
}

void LaneBezierHandler::AddBezierPoint() {
  int n = ControlPointCount();
  GameObject* point = world().CreateObject("Bezier " + std::to_string(n));
  // The first point lands at t = 0.333 and the second at 0.666 of the present curve. This has to
  // precede push_back: the larger count would select a curve whose new control slot is not filled
  // yet.
  point->transform().SetPosition(GetPosition(static_cast<float>(n + 1) * 0.333f, true));
  point->transform().SetParent(&transform(), true);
  BezierPoints.push_back(point);
  RegenerateCaches();
}

void LaneBezierHandler::RemoveBezierPoint(int PointID) {
  if (PointID < 0 || PointID >= ControlPointCount()) {
    Log::Warning("{}: there is no bezier point {} to remove", gameObject().name(), PointID);
    return;
  }
  // The object is fetched before the entry is erased; an entry whose object is already gone is
  // still removed. Later points move down one place, so removing point 0 makes point 1 the first
  // control point.
  if (GameObject* o = BezierPoints[static_cast<size_t>(PointID)].get()) world().Destroy(o);
  BezierPoints.erase(BezierPoints.begin() + PointID);
  RegenerateCaches();
}

void LaneBezierHandler::SnapPointsToRoadSurface() {
  // The lane object goes first because moving it also moves its children; snapped earlier, they
  // would be shifted off the road again.
  std::vector<GameObject*> points{&gameObject()};
  if (EndPoint) points.push_back(EndPoint.get());
  if (BezierPoints.size() >= 2 && BezierPoints[1]) points.push_back(BezierPoints[1].get());
  if (BezierPoints.size() >= 1 && BezierPoints[0]) points.push_back(BezierPoints[0].get());
  PhysicsWorld& physics = world().Module<PhysicsWorld>();
  LayerMask road = world().layers().Mask({"Road"});
  for (GameObject* p : points) {
    RaycastHit hit;
    // Starting 10 units higher lets a point that lies slightly under the road still find the
    // surface above it.
    Vec3 from = p->transform().position() + Vec3{0, 10, 0};
    if (road != 0 && physics.Raycast(from, Vec3::Down(), hit, {.maxDistance = 1000.0f, .mask = road})) {
      p->transform().SetPosition(hit.point);
      Log::Info("{} snapped to road surface!", p->name());
    } else {
      Log::Info("Could not find any valid surfaces below {} to snap to!", p->name());
    }
  }
  RegenerateCaches();
}

void LaneBezierHandler::SwapStartAndEndPositions() {
  if (!EndPoint) {
    Log::Warning("{}: a lane without an EndPoint cannot swap its ends", gameObject().name());
    return;
  }
  std::vector<GameObject*> detached{EndPoint.get()};
  for (auto& b : BezierPoints)
    if (b) detached.push_back(b.get());
  // The children are detached so that moving the start object does not drag them along. Afterwards
  // the end and control points are all attached to the lane object, whatever their parent was
  // before.
  for (GameObject* o : detached) o->transform().SetParent(nullptr, true);
  Vec3 start = transform().position();
  transform().SetPosition(EndPoint->transform().position());
  EndPoint->transform().SetPosition(start);
  for (GameObject* o : detached) o->transform().SetParent(&transform(), true);
  RegenerateCaches();
}

}  // namespace kerb
