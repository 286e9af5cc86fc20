// Distances to the nearest obstacle over a grid of the ground, built from the colliders a
// vehicle could hit (everything solid between the ground and the vehicle's roof), and the
// footprint test the planner runs on it.
#pragma once

#include <vector>

#include "game/autopilot/Pose2.h"
#include "game/autopilot/VehicleModel.h"

namespace kerb {
class World;
class RigidBody;
}  // namespace kerb

namespace kerb::autopilot {

// A convex outline on the ground.
using Outline = std::vector<Vec2>;

// The convex hull, counter-clockwise seen from above; fewer than three points stay as they are.
Outline ConvexHull(std::vector<Vec2> points);
// 0 inside (or on) the outline.
double DistanceToOutline(const Outline& outline, Vec2 p);

struct ObstacleScan {
  double groundY = 0;     // the drivable surface's height
  double roof = 2;        // the vehicle's height above it
  std::vector<const RigidBody*> ignore;  // the vehicle's own bodies
};

// The ground outlines of the solid colliders that stand between the ground and the roof
// (triggers, the road surfaces and the ignored bodies left out).
std::vector<Outline> ScanObstacles(World& world, const ObstacleScan& scan);

class ObstacleField {
 public:
  // A grid of `cell`-sized squares covering [lo, hi]; distances beyond `reach` read as `reach`.
  void Build(const std::vector<Outline>& obstacles, Vec2 lo, Vec2 hi, double cell, double reach = 8.0);
  // Distance from the nearest cell centre to the nearest obstacle; 0 outside the grid.
  double Distance(Vec2 p) const;
  double cell() const { return cell_; }
  Vec2 lo() const { return lo_; }
  int nx() const { return nx_; }
  int nz() const { return nz_; }
  double At(int ix, int iz) const { return dist_[static_cast<size_t>(iz) * nx_ + ix]; }
  Vec2 CellCentre(int ix, int iz) const { return {lo_.x + (ix + 0.5) * cell_, lo_.z + (iz + 0.5) * cell_}; }
  bool CellOf(Vec2 p, int& ix, int& iz) const;

  // The rectangle `f` around `pose` keeps at least `margin` from every obstacle.
  bool Free(const Pose2& pose, const Footprint& f, double margin) const;

 private:
  Vec2 lo_;
  double cell_ = 0.25;
  int nx_ = 0, nz_ = 0;
  std::vector<float> dist_;
};

}  // namespace kerb::autopilot
