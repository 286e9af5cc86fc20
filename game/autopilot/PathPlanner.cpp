// Hybrid search: nodes keep their exact poses, the closed set is a grid of cells and heading
// bins; the estimate to go is the longer of the straight distance and a grid distance that
// walks around the obstacles.
#include "game/autopilot/PathPlanner.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <unordered_map>

#include "game/autopilot/DubinsPath.h"

namespace kerb::autopilot {

// Finds a drivable path by a best-first search over short arcs. PlanPath tests the start and the
// goal, fills a grid of distances from the goal for its estimate, then keeps popping the open node
// with the lowest cost plus estimate. For such a node it may try a closing curve to the goal; if
// none fits, it adds up to ten arcs, each sampled through VehicleFree for body and trailer. Parent
// indices then lead back from the last node, and the chosen arcs are sampled anew into the result.
bool VehicleFree(const ObstacleField& field, const VehicleModel& v, const Pose2& pose, double trailerYaw,
                 double margin) {
  if (!field.Free(pose, v.body, margin)) return false;
  if (v.trailer && !field.Free(v.TrailerPose(pose, trailerYaw), v.trailerBody, margin)) return false;
  return true;
}

namespace {

// Nodes refer to each other by index into one growing vector; parent -1 marks the start. Curvature
// and signed length are kept so that the arc can be rebuilt exactly from the parent's pose.
struct Node {
  Pose2 pose;
  double trailerYaw = 0;
  double g = 0, f = 0;
  int parent = -1;
  int direction = 1;
  double curvature = 0;
  double length = 0;  // of the arc from the parent
};

// Grid distances from the goal over the cells a vehicle's middle can pass (8 neighbours).
std::vector<float> GoalDistances(const ObstacleField& field, Vec2 goal, double clearance) {
  const int nx = field.nx(), nz = field.nz();
  std::vector<float> dist(static_cast<size_t>(nx) * nz, std::numeric_limits<float>::infinity());
  int gx, gz;
  // With the goal off the grid every distance stays infinite, and the estimate falls back to the
  // straight line.
  if (!field.CellOf(goal, gx, gz)) return dist;
  using Item = std::pair<float, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  dist[static_cast<size_t>(gz) * nx + gx] = 0;
  open.push({0.f, gz * nx + gx});
  const float c = static_cast<float>(field.cell());
  const int dxs[8] = {1, -1, 0, 0, 1, 1, -1, -1}, dzs[8] = {0, 0, 1, -1, 1, -1, 1, -1};
  while (!open.empty()) {
    auto [d, i] = open.top();
    open.pop();
    // A cell is queued again whenever a shorter way to it turns up, so entries longer than the
    // stored distance are leftovers.
    if (d > dist[static_cast<size_t>(i)]) continue;
    int ix = i % nx, iz = i / nx;
    for (int k = 0; k < 8; ++k) {
      int jx = ix + dxs[k], jz = iz + dzs[k];
      if (jx < 0 || jz < 0 || jx >= nx || jz >= nz) continue;
      // The goal's own cell is seeded without this test, so a tight goal still spreads its
      // distances outward.
      if (field.At(jx, jz) < clearance) continue;
      float nd = d + (k < 4 ? c : c * 1.41421356f);
      size_t j = static_cast<size_t>(jz) * nx + jx;
      if (nd < dist[j]) {
        dist[j] = nd;
        open.push({nd, static_cast<int>(j)});
      }
    }
  }
  return dist;
}

// Driving backwards along a path is driving it forwards facing the other way.
Pose2 Turned(const Pose2& p, int direction) {
  // Only the yaw flips, by half a turn, so turning twice gives the first pose back; the closing
  // curve depends on that.
  return direction > 0 ? p : Pose2{p.x, p.z, WrapAngle(p.yaw + kPi)};
}

}  // namespace

PlanResult PlanPath(const ObstacleField& field, const VehicleModel& v, const Pose2& start, double startTrailerYaw,
                    const Pose2& goal, const PlannerSettings& s) {
  PlanResult result;
  // The start needs only half the margin, 0.125 m by default, but each arc sample after it must
  // keep the full one.
  if (!VehicleFree(field, v, start, startTrailerYaw, s.margin * 0.5)) {
    result.error = "the vehicle's start is too close to an obstacle";
    return result;
  }
  // The trailer is taken to stand straight behind the vehicle at the goal.
  if (!VehicleFree(field, v, goal, goal.yaw, s.margin)) {
    result.error = "the goal pose is blocked";
    return result;
  }
  const double radius = 1.0 / v.maxCurvature;
  // A wheelbase of 2.8 m gives 2.8 * 0.45 = 1.26 m; the clamp keeps derived steps within 1 to 2.5
  // m.
  const double step = s.step > 0 ? s.step : std::clamp(v.wheelbase * 0.45, 1.0, 2.5);
  const double cell = std::max(field.cell() * 2, step * 0.5);
  const int bins = static_cast<int>(s.headingBins);
  // The middle of the vehicle needs at least half its width clear (a loose bound: the
  // estimate must not overrate the distance).
  std::vector<float> h2 = GoalDistances(field, goal.position(), v.body.halfWidth);
  auto heuristic = [&](const Pose2& p) {
    double e = (goal.position() - p.position()).Length();
    int ix, iz;
    if (field.CellOf(p.position(), ix, iz)) {
      float g = h2[static_cast<size_t>(iz) * field.nx() + ix];
      // Cells the flood never reached hold infinity; using it would push their nodes to the very
      // end of the queue.
      if (std::isfinite(g)) e = std::max(e, double(g));
    }
    return e;
  };
  auto key = [&](const Pose2& p) -> long long {
    long long ix = static_cast<long long>(std::floor((p.x - field.lo().x) / cell));
    long long iz = static_cast<long long>(std::floor((p.z - field.lo().z) / cell));
    // Yaw 0 with 72 bins falls into bin 36. The modulo folds a value rounded up to a full turn
    // back into bin 0.
    long long ih = static_cast<long long>(std::floor((WrapAngle(p.yaw) + kPi) / (2 * kPi) * bins)) % bins;
    // Keys stay distinct only while there are at most 128 heading bins and iz lies within
    // 0..100002.
    return (ix * 100003 + iz) * 128 + ih;
  };
  // Every point of an arc (and the trailer it pulls) must fit.
  auto arcFree = [&](const Pose2& from, double trailerYaw, double k, double len, Pose2& end, double& endTrailer) {
    // Samples lie at most 0.3 m apart: an arc of 1.26 m gets 5, one every 0.252 m.
    const int n = std::max(2, static_cast<int>(std::ceil(std::fabs(len) / 0.3)));
    Pose2 prev = from;
    double ty = trailerYaw;
    for (int i = 1; i <= n; ++i) {
      Pose2 p = Advance(from, k, len * i / n);
      if (v.trailer) {
        // The trailer's heading depends on the way driven, so it is carried from sample to sample
        // and prev must be the pose just before p.
        ty = v.NextTrailerYaw(prev, p, ty);
        if (std::fabs(WrapAngle(p.yaw - ty)) > s.maxTrailerAngle) return false;
      }
      if (!VehicleFree(field, v, p, ty, s.margin)) return false;
      prev = p;
    }
    end = Advance(from, k, len);
    endTrailer = ty;
    return true;
  };

  std::vector<Node> nodes;
  std::unordered_map<long long, double> best;
  using Item = std::pair<double, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
  nodes.push_back({start, startTrailerYaw, 0, heuristic(start), -1, 1, 0, 0});
  open.push({nodes[0].f, 0});
  best[key(start)] = 0;

  const double steers[5] = {-1, -0.5, 0, 0.5, 1};
  int goalNode = -1;
  DubinsPath finish;
  int finishDir = 1;
  while (!open.empty() && result.expansions < s.maxExpansions) {
    auto [f, ni] = open.top();
    open.pop();
    // A copy, since the push_back further down may move the vector's storage and leave a reference
    // dangling.
    Node n = nodes[static_cast<size_t>(ni)];
    if (f > n.g + heuristic(n.pose) + 1e-6) continue;
    ++result.expansions;
    // Try the clean curve to the goal now and then, more often near it: forwards, or all the
    // way backwards (a forward curve between the poses turned round).
    double toGoal = (goal.position() - n.pose.position()).Length();
    // At curvature 0.15 the radius is 6.67 m, so within about 16.7 m each expansion tries the
    // curve, farther out every tenth.
    if (toGoal < 2.5 * radius || result.expansions % 10 == 0) {
      for (int dir : {1, -1}) {
        if (dir < 0 && (!v.reverse || v.trailer)) continue;
        DubinsPath d = ShortestDubins(Turned(n.pose, dir), Turned(goal, dir), radius);
        // Drops long loops: 10 m from the goal the limit is 25 + 26.7 = 51.7 m.
        if (!d.valid || d.TotalLength() > toGoal * 2.5 + 4 * radius) continue;
        bool clear = true;
        double ty = n.trailerYaw;
        Pose2 prev = n.pose;
        // Running one step past the end, with t capped, makes sure the end pose is tested: a 1 m
        // curve is sampled at 0.3, 0.6, 0.9 and 1.0.
        for (double t = 0.3; t < d.TotalLength() + 0.3 && clear; t += 0.3) {
          Pose2 p = Turned(d.At(std::min(t, d.TotalLength())), dir);
          if (v.trailer) {
            ty = v.NextTrailerYaw(prev, p, ty);
            if (std::fabs(WrapAngle(p.yaw - ty)) > s.maxTrailerAngle) clear = false;
          }
          if (clear && !VehicleFree(field, v, p, ty, s.margin)) clear = false;
          prev = p;
        }
        if (clear) {
          goalNode = ni;
          finish = d;
          finishDir = dir;
          break;
        }
      }
      // The first clear curve ends the search; its length is not weighed against the nodes still
      // open.
      if (goalNode >= 0) break;
    }
    for (int dir : {1, -1}) {
      if (dir < 0 && (!v.reverse || v.trailer)) continue;
      for (double st : steers) {
        double k = st * v.maxCurvature;
        Pose2 end;
        double endTrailer = 0;
        if (!arcFree(n.pose, n.trailerYaw, k, dir * step, end, endTrailer)) continue;
        double cost = step * (dir < 0 ? s.reversePenalty : 1.0);
        // The first move is exempt, because the start node's direction is only a placeholder.
        if (dir != n.direction && n.parent >= 0) cost += s.switchPenalty;
        // The radius scales the change of curvature to steering units: straight to full lock
        // counts 1, lock to lock 2.
        cost += s.steerPenalty * std::fabs(st) * step + s.steerPenalty * std::fabs(k - n.curvature) * radius;
        double clearance = field.Distance(end.position()) - v.body.halfWidth;
        // The charge grows as the gap shrinks: 0.4 m clear over a 1.26 m step costs 1.5 * 0.6 *
        // 1.26 = 1.13.
        if (clearance < s.proximityRange) cost += s.proximityCost * (s.proximityRange - clearance) * step;
        double g = n.g + cost;
        long long kk = key(end);
        auto it = best.find(kk);
        // One cost is kept per cell and heading bin, and a tie keeps the earlier node. Replaced
        // nodes stay in the vector, as children may point to them.
        if (it != best.end() && it->second <= g) continue;
        best[kk] = g;
        nodes.push_back({end, endTrailer, g, g + heuristic(end), ni, dir, k, dir * step});
        open.push({nodes.back().f, static_cast<int>(nodes.size() - 1)});
      }
    }
  }
  if (goalNode < 0) {
    result.error = "no way to the parking place was found (" + std::to_string(result.expansions) + " steps searched)";
    return result;
  }
  // Walk back to the start, then sample the arcs and the closing curve every 0.1 m.
  std::vector<int> chain;
  for (int i = goalNode; i >= 0; i = nodes[static_cast<size_t>(i)].parent) chain.push_back(i);
  std::reverse(chain.begin(), chain.end());
  // The trailer is followed afresh from the start along the finer samples, so emit has to be
  // called in driving order.
  double ty = startTrailerYaw;
  Pose2 prev = start;
  auto emit = [&](const Pose2& p, int dir) {
    if (v.trailer) ty = v.NextTrailerYaw(prev, p, ty);
    result.points.push_back({p, dir, ty});
    prev = p;
  };
  // The start has no arc of its own and takes the direction of the first move, or of the closing
  // curve when that is the whole path.
  result.points.push_back({start, chain.size() > 1 ? nodes[static_cast<size_t>(chain[1])].direction : finishDir, ty});
  for (size_t c = 1; c < chain.size(); ++c) {
    const Node& parent = nodes[static_cast<size_t>(chain[c - 1])];
    const Node& n = nodes[static_cast<size_t>(chain[c])];
    int m = std::max(1, static_cast<int>(std::ceil(std::fabs(n.length) / 0.1)));
    // Counting from 1 leaves out the parent's pose, which the previous arc or the start has
    // already added.
    for (int i = 1; i <= m; ++i) emit(Advance(parent.pose, n.curvature, n.length * i / m), n.direction);
  }
  double total = finish.TotalLength();
  // At least one sample, so that even a curve of no length adds its end pose.
  int m = std::max(1, static_cast<int>(std::ceil(total / 0.1)));
  for (int i = 1; i <= m; ++i) emit(Turned(finish.At(total * i / m), finishDir), finishDir);
  result.ok = true;
  return result;
}

}  // namespace kerb::autopilot
