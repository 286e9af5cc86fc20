// An edit-time path of chained cubic segments kept as offsets from its object: segment s runs
// through points 3s .. 3s + 3.
#pragma once

#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class BezierCurve : public Component {
  KERB_COMPONENT(BezierCurve)
 public:
  std::vector<Vec3> Points;
  // To insert into the middle of the list create a new pos object then set ScriptDisabled,
  // delete the last 3 list keys and add 3 list keys in the middle of the list.
  bool ScriptDisabled = false;
  bool IsPlayerPath = false;
  // Editor display settings.
  int DisplayMargin = 5;
  int DisplayCenter = 5;
  bool DrawLinkLines = false;
  float OpacityOfHidden = 0.25f;

  static void Reflect(ClassBuilder<BezierCurve>& c) {
    c.Field("Points", &BezierCurve::Points)
        .Field("ScriptDisabled", &BezierCurve::ScriptDisabled)
        .Field("IsPlayerPath", &BezierCurve::IsPlayerPath)
        .Field("DisplayMargin", &BezierCurve::DisplayMargin)
        .Field("DisplayCenter", &BezierCurve::DisplayCenter)
        .Field("DrawLinkLines", &BezierCurve::DrawLinkLines)
        .Field("OpacityOfHidden", &BezierCurve::OpacityOfHidden);
  }

  // Entry i of Points; the zero vector (and a logged error) for an index outside the list.
  Vec3 GetPointPos(int i) const;
  // A segment whose two control points are exactly zero marks a jump in the path.
  bool IsTeleportPoint(int StartingPoint) const;
  Vec3 GetPoint(float t, int StartingPoint, bool InWorldSpace) const;
  float GetLength(int StartingPoint, int Accuracy) const;
  Vec3 GetVelocity(float t, int StartingPoint) const;
  Quat GetDirection(float t, int StartingPoint) const;

 private:
  bool HasSegment(int StartingPoint) const;
};

}  // namespace kerb
