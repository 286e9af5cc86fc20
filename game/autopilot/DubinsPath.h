// The shortest forward drive between two poses with a bounded turning radius: three pieces,
// each a right turn, a left turn or a straight.
#pragma once

#include <array>
#include <vector>

#include "game/autopilot/Pose2.h"

namespace kerb::autopilot {

struct DubinsPath {
  Pose2 start;
  double radius = 1;
  // Per piece: the curvature sign (+1 right, -1 left, 0 straight) and its length in metres.
  std::array<int, 3> turn{};
  std::array<double, 3> length{};
  bool valid = false;

  double TotalLength() const { return length[0] + length[1] + length[2]; }
  // The pose `s` metres along the path.
  Pose2 At(double s) const;
};

DubinsPath ShortestDubins(const Pose2& from, const Pose2& to, double radius);

}  // namespace kerb::autopilot
