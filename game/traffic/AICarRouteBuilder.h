// One run of a knocked-off traffic car's rejoin route: from the car over the navigation mesh
// to its lane position, cut into points about 20 units apart, each moved across the road to a
// quarter of its width, ending at the lane. Spread over frames; publishes the waypoints to the
// car's path state in one step at the end.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/navigation/NavMesh.h"

namespace kerb {

class AICarHandler;
class PhysicsWorld;

class AICarRouteBuilder {
 public:
  AICarRouteBuilder(AICarHandler& car, Vec3 destination);

  // The run; its frames are the car's (it stops with the car). Ends without publishing when
  // the start, the end or the path between them cannot be found on the mesh; the route is
  // then published empty (see Publish).
  Routine Run();

  // ----- working values of the run (read by tests) -----
  std::vector<Vec3> FinalPaths;      // split points on the mesh
  std::vector<Vec3> PathTempStorage; // waypoints built so far

 private:
  Routine SplitPoints(const NavPath& path);
  Routine Waypoint(Vec3 q);
  void Publish();
  bool Refresh();
  bool GroundBelow(Vec3 from, float distance, Vec3& hitPoint, LayerMask mask) const;

  AICarHandler& car_;
  Vec3 destination_;
  const NavMesh* mesh_ = nullptr;
  PhysicsWorld* physics_ = nullptr;
  LayerMask roadMask_ = 0;
};

}  // namespace kerb
