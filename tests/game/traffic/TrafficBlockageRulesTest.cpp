// The blockage and joining rules as a plain class: lane records, a car list and the player's
// place go in, no world, no scene objects; lane curves are bare handlers with cached points.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "game/traffic/LaneBezierHandler.h"
#include "game/traffic/TrafficBlockage.h"

namespace kerb::test {
namespace {

// A straight lane along +z from `from`, 100 units long, its curve cached like a built network's.
struct Curve {
  std::unique_ptr<LaneBezierHandler> h = std::make_unique<LaneBezierHandler>();
  explicit Curve(Vec3 from) {
    h->CachedPoints = {from, from, from + Vec3{0, 0, 100}, from + Vec3{0, 0, 100}};
    h->CachedLength = 100.0f;
    h->FillMissingDirections();
  }
};

// Road 0: lane A (z 0..100) leading into road 1's lane B (z 100..200); road 2 an intersection
// with lanes X and Y.
struct Net {
  Curve a{{0, 0, 0}}, b{{0, 0, 100}}, x{{50, 0, 0}}, y{{60, 0, 0}};
  MapTrafficData map;
  std::deque<VehicleTrafficData> cars;
  std::vector<TrafficBlockage::Monitored> player{{{5000, 0, 5000}, true}};
  TrafficBlockage::Settings settings;

  Net() {
    auto lane = [](Curve& c, int road) {
      TrafficLaneData l;
      l.Bezier = c.h.get();
      l.RoadID = road;
      return l;
    };
    map.AddRoad({}).AddLane(lane(a, 0)).AddJointLane({1, 0});
    map.AddRoad({}).AddLane(lane(b, 1));
    TrafficRoadData& cross = map.AddRoad({});
    cross.IntersectionID = 4;
    cross.AddLane(lane(x, 2));
    cross.AddLane(lane(y, 2));
  }
  TrafficLaneData& Lane(int road, int lane) { return map.RoadData[size_t(road)].Lanes[size_t(lane)]; }
  void Put(TrafficLaneData& lane, float progress, BlockageType reason = BlockageType::AI, bool onRoad = true) {
    cars.emplace_back();
    cars.back().IsOnRoad = onRoad;
    AIVehicleLaneData rec(static_cast<int>(cars.size()) - 1, progress, 0.0f, 0);
    rec.LastBlockageReason = reason;
    lane.AddVehicle(rec);
  }
  TrafficBlockage Rules() { return TrafficBlockage(map, cars, player, settings); }
};

TEST(TrafficBlockageRulesTest, StretchesOfALaneAndTheLookIntoTheNext) {
  const BlockageType P = BlockageType::Player, A = BlockageType::AI, N = BlockageType::None;
  struct Case {
    const char* name;
    float onA, onB;  // a car's progress on lane A / B (-1: none)
    float from;      // MinProgress asked on lane A
    int mode;
    BlockageType expected;
    BlockageType reason = BlockageType::AI;
    bool onRoad = true, stopForOffRoad = true;
  };
  const Case cases[] = {
      {"car inside the keeping distance", 0.55f, -1, 0.5f, 0, A},
      {"car exactly at the stretch's end", 0.6f, -1, 0.5f, 0, N},
      {"its reason is passed on", 0.55f, -1, 0.5f, 3, P, P},
      {"a wreck blocks", 0.55f, -1, 0.5f, 0, A, A, false},
      {"a wreck is driven through without StopForOffRoadCars", 0.55f, -1, 0.5f, 0, N, A, false, false},
      {"the next lane's start is looked into in mode 0", -1, 0.05f, 0.95f, 0, A},
      {"and in mode 1", -1, 0.05f, 0.95f, 1, A},
      {"not in mode 2", -1, 0.05f, 0.95f, 2, N},
      {"not before the stretch reaches the end", -1, 0.05f, 0.85f, 0, N},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n;
    n.settings.StopForOffRoadCars = c.stopForOffRoad;
    if (c.onA >= 0) n.Put(n.Lane(0, 0), c.onA, c.reason, c.onRoad);
    if (c.onB >= 0) n.Put(n.Lane(1, 0), c.onB, c.reason, c.onRoad);
    EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), c.from, c.mode, 1.0f), c.expected);
  }
}

TEST(TrafficBlockageRulesTest, ThePlayerInTheLaneAheadAndWithoutAPlayer) {
  Net n;
  n.player[0].position = {1.5f, 0, 55};
  EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), 0.5f, 0, 1.0f), BlockageType::Player);
  EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), 0.5f, 1, 1.0f), BlockageType::None);
  n.player[0].position = {2.5f, 0, 55};
  EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), 0.5f, 0, 1.0f), BlockageType::None);
  n.settings.LaneWidth = 3.0f;
  EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), 0.5f, 0, 1.0f), BlockageType::Player);
  // An entry whose object is gone sees no player, but still looks into the next lane.
  n.player[0].present = false;
  EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), 0.5f, 0, 1.0f), BlockageType::None);
  n.Put(n.Lane(1, 0), 0.02f);
  EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), 0.95f, 0, 1.0f), BlockageType::AI);
  // With no monitored transform at all only the own lane counts.
  n.player.clear();
  EXPECT_EQ(n.Rules().IsVehicleInProgress(n.Lane(0, 0), 0.95f, 0, 1.0f), BlockageType::None);
}

TEST(TrafficBlockageRulesTest, JoiningOrdinaryAndIntersectionLanes) {
  const AIVehicleLaneData joining(99, 1.0f, 1.0f, 0);
  {
    Net n;
    EXPECT_TRUE(n.Rules().CanJoinLane(n.Lane(1, 0), joining, 0.1f, true));
    n.Put(n.Lane(1, 0), 0.05f);
    EXPECT_FALSE(n.Rules().CanJoinLane(n.Lane(1, 0), joining, 0.1f, true));
  }
  {
    Net n;
    n.map.RoadData[1].RoadClosed = true;
    EXPECT_FALSE(n.Rules().CanJoinLane(n.Lane(1, 0), joining, 0.1f, true));
  }
  struct Case {
    const char* name;
    bool xWaits, yWaits, yDontWait;
    bool carOnX, carOnY;
    bool expectX;  // may a car enter lane X
  };
  const Case cases[] = {
      {"an empty crossing", false, false, false, false, false, true},
      {"X waits for a clear crossing: a car on Y keeps it out", true, false, false, false, true, false},
      {"X waits, but Y is not waited for", true, false, true, false, true, true},
      {"X waits, its own car does not count", true, false, false, true, false, true},
      {"a car on a lane that waits keeps X out", false, true, false, false, true, false},
      {"a car on an ordinary crossing lane does not", false, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Net n;
    TrafficLaneData& x = n.Lane(2, 0);
    TrafficLaneData& y = n.Lane(2, 1);
    x.WaitForClearIntersection = c.xWaits;
    y.WaitForClearIntersection = c.yWaits;
    y.DontWaitForThisLane = c.yDontWait;
    if (c.carOnX) n.Put(x, 0.5f);
    if (c.carOnY) n.Put(y, 0.5f);
    EXPECT_EQ(n.Rules().CanJoinLane(x, joining, 0.1f, true), c.expectX);
  }
  // A lane change (not a road change) looks back two car distances on the new lane.
  Net n;
  n.Put(n.Lane(1, 0), 0.35f);
  const AIVehicleLaneData changing(98, 0.5f, 1.0f, 2);
  EXPECT_FALSE(n.Rules().CanJoinLane(n.Lane(1, 0), changing, 0.1f, false));
  EXPECT_TRUE(n.Rules().CanJoinLane(n.Lane(1, 0), changing, 0.05f, false));
}

}  // namespace
}  // namespace kerb::test
