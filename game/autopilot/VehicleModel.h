// The planner's picture of the player's vehicle: a rectangle around the rear axle that turns
// on a bicycle model, and an optional trailer pulled at a hitch.
#pragma once

#include <vector>

#include "game/autopilot/Pose2.h"

namespace kerb::autopilot {

// A rectangle along a body's axis: from `back` to `front` metres ahead of its reference point
// (negative behind it) and `halfWidth` to either side.
struct Footprint {
  double back = -1, front = 1, halfWidth = 1;
  double length() const { return front - back; }
};

struct VehicleModel {
  double wheelbase = 2.8;
  Footprint body;              // around the rear axle
  double maxCurvature = 0.15;  // 1 / the tightest turning radius the planner may use
  bool reverse = true;         // may the plan drive backwards
  bool trailer = false;
  double hitch = 0;            // hitch point ahead of the rear axle
  double trailerLength = 8;    // hitch to the trailer's axle centre
  Footprint trailerBody;       // around the trailer's axle centre

  // The trailer's axle pose for a tractor at rear-axle pose `p` and a trailer heading.
  Pose2 TrailerPose(const Pose2& p, double trailerYaw) const {
    Vec2 h = p.Local(0, hitch);
    Vec2 a = h - Heading(trailerYaw) * trailerLength;
    return {a.x, a.z, trailerYaw};
  }
  // The trailer heading after the tractor moved from `from` to `to` (a tractrix step).
  double NextTrailerYaw(const Pose2& from, const Pose2& to, double trailerYaw) const {
    Vec2 axle = TrailerPose(from, trailerYaw).position();
    Vec2 h = to.Local(0, hitch);
    Vec2 d = h - axle;
    if (d.Length() < 1e-9) return trailerYaw;
    return std::atan2(d.x, d.z);
  }
  // From the front of the tractor to the back of the straight trailer (or the body's back).
  double OverallBack() const {
    return trailer ? hitch - trailerLength + trailerBody.back : body.back;
  }
  // Where the middle of the whole vehicle lies ahead of the rear axle when straight.
  double OverallCentre() const { return 0.5 * (body.front + OverallBack()); }
};

}  // namespace kerb::autopilot
