// Plans a drive for the vehicle model from a start pose to a goal pose around the obstacles
// of an ObstacleField: a search over positions and headings along short arcs, forward and
// (when allowed) backward, finished by the shortest forward curve to the goal once that is clear.
#pragma once

#include <string>
#include <vector>

#include "game/autopilot/ObstacleField.h"
#include "game/autopilot/Pose2.h"
#include "game/autopilot/VehicleModel.h"

namespace kerb::autopilot {

struct PathPoint {
  Pose2 pose;             // rear axle
  int direction = 1;      // +1 forward, -1 backward
  double trailerYaw = 0;  // with a trailer
};

struct PlannerSettings {
  double margin = 0.25;          // clearance kept from obstacles
  double headingBins = 72;
  double step = 0.0;             // arc length of one search step; 0: from the vehicle's size
  double reversePenalty = 2.0;   // cost factor on driving backwards
  double switchPenalty = 6.0;    // metres' worth of cost per change of direction
  double steerPenalty = 0.15;
  double proximityCost = 1.5;    // per metre driven within `proximityRange` of an obstacle
  double proximityRange = 1.0;
  double maxTrailerAngle = 1.0;  // radians between tractor and trailer
  // The car's third layout in the city needs about 340,000 steps; a search ends without a
  // way only past this.
  int maxExpansions = 600000;
};

struct PlanResult {
  bool ok = false;
  std::string error;
  std::vector<PathPoint> points;  // every 0.1 m, start included, goal last
  int expansions = 0;
};

PlanResult PlanPath(const ObstacleField& field, const VehicleModel& vehicle, const Pose2& start,
                    double startTrailerYaw, const Pose2& goal, const PlannerSettings& settings = {});

// The vehicle (and its trailer) fit at this pose.
bool VehicleFree(const ObstacleField& field, const VehicleModel& vehicle, const Pose2& pose, double trailerYaw,
                 double margin);

}  // namespace kerb::autopilot
