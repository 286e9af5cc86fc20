// Building and checking the lane network of a traffic map.
#include "game/traffic/TrafficNetwork.h"

#include <cmath>
#include <unordered_map>

#include "game/traffic/LaneBezierHandler.h"

namespace kerb {

// Walks up the parents and puts each name in front, so an object without a parent gives just its
// own name.
std::string TrafficNetwork::PathOf(const GameObject& o) {
  std::string path = o.name();
  for (const Transform* p = o.transform().parent(); p; p = p->parent()) path = p->gameObject().name() + "/" + path;
  return path;
}

namespace {
constexpr float kPointTolerance = 0.01f;

// Both sides are squared, so points up to 0.01 units apart count as the same.
bool Near(Vec3 a, Vec3 b) { return (a - b).SqrLength() <= kPointTolerance * kPointTolerance; }

std::string Fmt(Vec3 v) { return fmt::format("({:.2f}, {:.2f}, {:.2f})", v.x, v.y, v.z); }
}  // namespace

// Repairs the lane in place, in an order that matters: the points are settled first, because the
// length and the directions are then judged against them. The count covers what was repaired as
// well as what was only logged.
int TrafficNetwork::CheckLaneCaches(LaneBezierHandler& lane, const std::string& where) {
  int problems = 0;
  if (!lane.EndPoint) {
    Log::Error("Traffic lane '{}' has no EndPoint; its cached points are used as stored", where);
    ++problems;
  } else {
    // The objects are the truth: a cache that lags behind them is reported and rebuilt.
    std::array<GameObject*, 4> objs{&lane.gameObject(),
                                    lane.BezierPoints.size() >= 1 ? lane.BezierPoints[0].get() : nullptr,
                                    lane.BezierPoints.size() >= 2 ? lane.BezierPoints[1].get() : nullptr,
                                    lane.EndPoint.get()};
    bool stale = false;
    for (int i = 0; i < 4; ++i) {
      // A point without an object has nothing to be compared with, so its cached value is kept.
      if (!objs[static_cast<size_t>(i)]) continue;
      Vec3 actual = objs[static_cast<size_t>(i)]->transform().position();
      Vec3 cached = lane.CachedPoints[static_cast<size_t>(i)];
      if (!Near(actual, cached)) {
        Log::Warning("Traffic lane '{}': cached point {} {} disagrees with its object at {}; caches regenerated", where,
                     i, Fmt(cached), Fmt(actual));
        stale = true;
      }
    }
    // Only an entry that exists but is empty is an error; a lane with fewer than two bezier points
    // passes.
    for (size_t i = 0; i < lane.BezierPoints.size() && i < 2; ++i)
      if (!lane.BezierPoints[i]) {
        Log::Error("Traffic lane '{}': bezier point {} is missing", where, i);
        ++problems;
      }
    // Each stale point logs its own warning, but together they count as one problem.
    if (stale) {
      ++problems;
      // The flag is raised only for the regeneration. Build takes children with IsStartPoint set
      // as lanes, so the old value has to be put back.
      bool wasStart = lane.IsStartPoint;
      lane.IsStartPoint = true;
      lane.RegenerateCaches();
      lane.IsStartPoint = wasStart;
    }
  }
  float stored = lane.CachedLength;
  // The old length is set aside and cleared first, so that the comparison below is with a newly
  // measured one.
  lane.CachedLength = 0.0f;
  float measured = lane.GetLength(10, true);
  // A stored length of 0 means none was given and is not reported. The tolerance is one percent,
  // but at least 0.01 units: a lane of 50 may differ by 0.5, a lane of 0.4 by 0.01.
  if (stored > 0.0f && std::fabs(stored - measured) > 0.01f * std::max(measured, 1.0f)) {
    Log::Warning("Traffic lane '{}': cached length {:.3f} disagrees with its points ({:.3f}); length regenerated", where,
                 stored, measured);
    ++problems;
  }
  // Such a lane is reported but stays in the network; users of its length go through SafeLength to
  // avoid dividing by zero.
  if (measured <= 1e-3f) {
    Log::Error("Traffic lane '{}' has zero length (start and end at {})", where, Fmt(lane.CachedPoints[0]));
    ++problems;
  }
  lane.FillMissingDirections();
  // A lane without length has no direction of travel to test against.
  if (measured > 1e-3f)
    for (size_t k = 0; k < lane.CachedDir.size(); ++k) {
      // Entry k belongs to progress k * 0.2, so entry 3 is compared with the curve at 0.6.
      Vec3 along = lane.GetVelocity(static_cast<float>(k) * 0.2f);
      Vec3 fwd = lane.CachedDir[k] * Vec3::Forward();
      // A negative dot product means more than 90 degrees off. Where the curve has almost no
      // velocity the test is left out, as there is no direction to normalize.
      if (along.SqrLength() > 1e-8f && Dot(fwd, along.Normalized()) < 0.0f) {
        Log::Warning("Traffic lane '{}': cached direction {} points against the lane; directions regenerated", where, k);
        ++problems;
        // One reversed entry puts all of them in doubt, so the whole set is rebuilt, and the loop
        // ends with a single problem counted.
        for (size_t n = 0; n < lane.CachedDir.size(); ++n)
          lane.CachedDir[n] = lane.DirectionFromCurve(static_cast<float>(n) * 0.2f);
        break;
      }
    }
  return problems;
}

// Works in three passes. The first creates lanes and notes their start objects, the second
// resolves the following lanes, which may lie on a road later in the list, and the third checks
// links and caches of built and given lanes alike.
int TrafficNetwork::Build(MapTrafficData& map, int mapId) {
  int problems = 0;
  map.RoadCount = static_cast<int>(map.RoadData.size());
  std::unordered_map<const GameObject*, JointLaneData> starts;
  std::vector<std::pair<JointLaneData, LaneBezierHandler*>> built;
  for (int r = 0; r < map.RoadCount; ++r) {
    TrafficRoadData& road = map.RoadData[static_cast<size_t>(r)];
    road.LaneCount = static_cast<int>(road.Lanes.size());
    // Roads that already have lanes are left as they are, so building the same map again does not
    // add their lanes twice.
    if (road.Lanes.empty() && road.RoadObj) {
      for (Transform* child : road.RoadObj->transform().children()) {
        auto* h = child->gameObject().GetComponent<LaneBezierHandler>();
        if (!h || !h->IsStartPoint) continue;
        TrafficLaneData lane;
        lane.StartLane = &child->gameObject();
        lane.EndLane = h->EndPoint.get();
        lane.Bezier = h;
        lane.RoadID = r;
        lane.WaitForClearIntersection = h->WaitForClearIntersection;
        lane.DontWaitForThisLane = h->DontWaitForThisLane;
        road.AddLane(std::move(lane));
        // Ids are kept instead of lane addresses, because the road's lane list moves its elements
        // as it grows. AddLane has already raised LaneCount, so the third lane gets id 2.
        built.push_back({JointLaneData(r, road.LaneCount - 1), h});
      }
      if (road.LaneCount == 0) {
        Log::Warning("Traffic map {}: road {} ('{}') has no lanes", mapId, r, PathOf(*road.RoadObj));
        ++problems;
      }
    }
    for (int l = 0; l < road.LaneCount; ++l) {
      TrafficLaneData& lane = road.Lanes[static_cast<size_t>(l)];
      lane.RoadID = r;
      // Records given ready-made may have been filled without the helpers, so their counts are
      // taken from the lists again.
      lane.JointLaneCount = static_cast<int>(lane.JointLanes.size());
      lane.TotalActiveAIVehicles = static_cast<int>(lane.ActiveAIVehicles.size());
      // Given lanes are entered too, so a built lane can lead into one of them. If two lanes share
      // a start object, the later one wins.
      if (lane.StartLane) starts[lane.StartLane.get()] = JointLaneData(r, l);
    }
  }
  // Following lanes of the built lanes, by their start objects.
  for (auto& [id, h] : built) {
    TrafficLaneData& lane = map.RoadData[static_cast<size_t>(id.RoadID)].Lanes[static_cast<size_t>(id.LaneID)];
    std::string where = PathOf(h->gameObject());
    for (size_t j = 0; j < h->JointLanes.size(); ++j) {
      GameObject* next = h->JointLanes[j].get();
      if (!next) {
        Log::Error("Traffic lane '{}': following lane {} is missing", where, j);
        ++problems;
        continue;
      }
      auto it = starts.find(next);
      if (it == starts.end()) {
        Log::Error("Traffic lane '{}': following lane '{}' is not a lane of traffic map {}", where, PathOf(*next), mapId);
        ++problems;
        continue;
      }
      lane.AddJointLane(it->second);
    }
  }
  for (int r = 0; r < map.RoadCount; ++r) {
    TrafficRoadData& road = map.RoadData[static_cast<size_t>(r)];
    for (int l = 0; l < road.LaneCount; ++l) {
      TrafficLaneData& lane = road.Lanes[static_cast<size_t>(l)];
      if (!lane.Bezier) {
        Log::Error("Traffic map {}: road {} lane {} has no lane curve", mapId, r, l);
        ++problems;
        continue;
      }
      // A link to no lane would make the lane lookup read past its lists: it is dropped.
      std::vector<JointLaneData> valid;
      // Relies on the first pass having set LaneCount for every road, including those after this
      // one.
      for (auto& j : lane.JointLanes)
        if (j.RoadID < 0 || j.RoadID >= map.RoadCount || j.LaneID < 0 ||
            j.LaneID >= map.RoadData[static_cast<size_t>(j.RoadID)].LaneCount) {
          Log::Error("Traffic lane '{}': following lane (road {}, lane {}) does not exist; the link is dropped",
                     PathOf(lane.Bezier->gameObject()), j.RoadID, j.LaneID);
          ++problems;
        } else {
          valid.push_back(j);
        }
      lane.JointLanes = std::move(valid);
      lane.JointLaneCount = static_cast<int>(lane.JointLanes.size());
      problems += CheckLaneCaches(*lane.Bezier, PathOf(lane.Bezier->gameObject()));
    }
  }
  return problems;
}

}  // namespace kerb
