// The path state of a traffic car driving itself back to its lane: the rejoin route's
// waypoints, the navigation path to the current waypoint and how far along both it is.
#pragma once

#include <optional>
#include <vector>

#include "engine/base/Math.h"
#include "engine/navigation/NavMesh.h"

namespace kerb {

struct AICarVehicleData {
  // Path from the car to waypoint CurPathId; empty = to be calculated.
  std::optional<NavPath> Path;
  std::vector<Vec3> GeneratedPath;
  int CurPathId = 0;
  int CornerId = 0;
  // Set when the car should be put back on its lane; never cleared.
  bool HasReachedDestination = false;
  bool HasPathGenerated = false;
  float DistanceToReachWaypoint = 15.0f;
};

}  // namespace kerb
