// The curve of one traffic lane, on the lane's start object: the defining points, six
// directions and the length kept in caches so the traffic never walks scene objects per car.
#pragma once

#include <array>
#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class LaneBezierHandler : public Component {
  KERB_COMPONENT(LaneBezierHandler)
 public:
  Ref<GameObject> EndPoint;
  bool IsStartPoint = false;
  // Only the first two shape the curve.
  std::vector<Ref<GameObject>> BezierPoints;
  // Start objects of the lanes this lane leads into.
  std::vector<Ref<GameObject>> JointLanes;
  bool IsIntersection = false;
  bool WaitForClearIntersection = false;
  bool DontWaitForThisLane = false;
  float CachedLength = 0.0f;
  std::array<Vec3, 4> CachedPoints{};
  // All-zero entries mean "not authored": the network builder fills them from the curve.
  std::array<Quat, 6> CachedDir{Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0},
                                Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0}};

  static void Reflect(ClassBuilder<LaneBezierHandler>& c) {
    c.Field("EndPoint", &LaneBezierHandler::EndPoint)
        .Field("IsStartPoint", &LaneBezierHandler::IsStartPoint)
        .Field("BezierPoints", &LaneBezierHandler::BezierPoints)
        .Field("JointLanes", &LaneBezierHandler::JointLanes)
        .Field("IsIntersection", &LaneBezierHandler::IsIntersection)
        .Field("WaitForClearIntersection", &LaneBezierHandler::WaitForClearIntersection)
        .Field("DontWaitForThisLane", &LaneBezierHandler::DontWaitForThisLane)
        .Field("CachedLength", &LaneBezierHandler::CachedLength)
        .Field("CachedPoints", &LaneBezierHandler::CachedPoints)
        .Field("CachedDir", &LaneBezierHandler::CachedDir)
        .Operation("AddBezierPoint", &LaneBezierHandler::AddBezierPoint)
        .Operation("RemoveBezierPoint", &LaneBezierHandler::RemoveBezierPoint)
        .Operation("SnapPointsToRoadSurface", &LaneBezierHandler::SnapPointsToRoadSurface)
        .Operation("SwapStartAndEndPositions", &LaneBezierHandler::SwapStartAndEndPositions)
        .Operation("RegenerateCaches", &LaneBezierHandler::RegenerateCaches);
  }

  void OnCreate() override;

  // Writes the four slots from the objects, only on a start point with an end point.
  void UpdateCachedPoints();
  Vec3 GetPoint(int i) const;
  // Moves the object behind slot i (0 start, 1 and 2 control points, 3 end) and regenerates
  // the caches; another i moves nothing but still regenerates.
  void SetPoint(int i, Vec3 NewPos);
  Vec3 GetPosition(float t, bool UseBezierCurve) const;
  float GetLength(int Accuracy, bool ForceRegen);
  Vec3 GetVelocity(float t) const;
  Quat GetDirection(float t) const;
  // GetDirection(t).EulerAngles().y, the heading a car on the lane turns to, worked out once
  // per direction entry (every moving car asks each frame) and again when the entry changes.
  float GetDirectionYaw(float t) const;

  // ----- authoring; each edit regenerates the point, direction and length caches -----
  void AddBezierPoint();
  void RemoveBezierPoint(int PointID);
  void SnapPointsToRoadSurface();
  void SwapStartAndEndPositions();
  // Points from the objects, length measured again, directions from the curve's tangent.
  void RegenerateCaches();
  // Fills the direction entries that hold no orientation (all four components zero).
  void FillMissingDirections();
  Quat DirectionFromCurve(float t) const;
  static bool IsUnsetDirection(const Quat& q) { return q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0; }

  int ControlPointCount() const { return static_cast<int>(BezierPoints.size()); }

 private:
  float MeasureLength(int accuracy) const;
  static size_t DirectionIndex(float t);

  // The headings of the direction entries and the entries they were made from: a heading is
  // good while its entry holds the same bits (the entries are public and may be written).
  mutable std::array<float, 6> yaw_{};
  mutable std::array<Quat, 6> yawOf_{Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0},
                                     Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0}, Quat{0, 0, 0, 0}};
  mutable std::array<bool, 6> yawKnown_{};
};

}  // namespace kerb
