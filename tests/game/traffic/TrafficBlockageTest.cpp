// The blockage queries and the lane-joining rules of the traffic manager, asked directly on
// lane records (no car objects, no stepping): the strict bounds of a stretch, the first record
// deciding, cars off their lanes, the look into following lanes, the calculation modes, the
// player-in-lane band and its width, the need for a monitored transform, ordinary-road joins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrafficTestScene.h"

namespace kerb::test {
namespace {

// A record on a lane: its progress, the reason it last stopped, whether its car is on the lane.
struct Rec {
  float progress;
  BlockageType reason = BlockageType::AI;
  bool onRoad = true;
};

enum class Ask { BlockState, InProgress, Join };

struct Case {
  const char* name;
  std::vector<Rec> here;  // on the asked lane A: 100 units along +z from the origin
  std::vector<Rec> next;  // on lane B, which follows A (another 100 units)
  Ask ask;
  float from;       // MinProgress (Join: the joining car's own progress)
  float toOrTimes;  // BlockState: MaxProgress; InProgress: DistanceMultiplier
  int mode = 0;     // InProgress: CalculationMode
  Vec3 player{5000, 0, 5000};  // the monitored transform
  const char* expected = "None";  // "None", "AI", "Player"; Join: "yes" or "no"
  bool stopForOffRoadCars = true;
  bool monitored = true;
  float laneWidth = 2.0f;
  bool closed = false;
};

constexpr Vec3 kFar{5000, 0, 5000};

const char* Name(BlockageType t) {
  return t == BlockageType::Player ? "Player" : t == BlockageType::AI ? "AI" : "None";
}

TEST(TrafficBlockageTest, BlockageAndJoiningRulesOnLaneData) {
  const BlockageType P = BlockageType::Player, A = BlockageType::AI, N = BlockageType::None;
  // Keeping distance 10 on lanes of length 100: a look of 0.1 progress (0.2 with multiplier 2).
  const std::vector<Case> cases = {
      // ----- a stretch of one lane: strict bounds, first record decides -----
      {"car exactly at MinProgress does not block", {{0.3f}}, {}, Ask::BlockState, 0.3f, 0.4f},
      {"car exactly at MaxProgress does not block", {{0.4f}}, {}, Ask::BlockState, 0.3f, 0.4f},
      {"car inside the stretch blocks", {{0.35f}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "AI"},
      {"a stopped car's reason None still reads AI", {{0.35f, N}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "AI"},
      {"first record in list order decides: Player", {{0.38f, P}, {0.32f, A}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "Player"},
      {"first record in list order decides: AI", {{0.32f, A}, {0.38f, P}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "AI"},
      {"records outside do not decide", {{0.5f, P}, {0.35f, A}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "AI"},
      {"a wreck in the lane stops the cars behind", {{0.35f, A, false}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "AI", true},
      {"a wreck is ignored without StopForOffRoadCars", {{0.35f, P, false}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "None", false},
      {"past an ignored wreck the next record decides", {{0.35f, P, false}, {0.36f, A}}, {}, Ask::BlockState, 0.3f, 0.4f, 0, kFar, "AI", false},
      // ----- the blockage query on the car's own lane -----
      {"own record never counts against the car", {{0.5f}}, {}, Ask::InProgress, 0.5f, 1.0f},
      {"a car within the keeping distance", {{0.5f}, {0.59f}}, {}, Ask::InProgress, 0.5f, 1.0f, 0, kFar, "AI"},
      {"a car just beyond it", {{0.5f}, {0.61f}}, {}, Ask::InProgress, 0.5f, 1.0f},
      {"multiplier 2 looks twice as far", {{0.5f}, {0.65f}}, {}, Ask::InProgress, 0.5f, 2.0f, 0, kFar, "AI"},
      {"mode 3 still sees its own lane", {{0.55f}}, {}, Ask::InProgress, 0.5f, 1.0f, 3, kFar, "AI"},
      // ----- the look into following lanes -----
      {"a car at progress 0 of the next lane blocks", {}, {{0.0f}}, Ask::InProgress, 0.95f, 1.0f, 0, kFar, "AI"},
      {"mode 1 also looks into the next lane", {}, {{0.05f, P}}, Ask::InProgress, 0.95f, 1.0f, 1, kFar, "Player"},
      {"mode 2 only sees its own lane", {}, {{0.0f}}, Ask::InProgress, 0.95f, 1.0f, 2},
      {"no look ahead while the stretch ends before the lane's end", {}, {{0.0f}}, Ask::InProgress, 0.85f, 1.0f},
      {"the whole keeping distance is looked for on the next lane", {}, {{0.09f}}, Ask::InProgress, 0.99f, 1.0f, 0, kFar, "AI"},
      {"beyond the keeping distance on the next lane", {}, {{0.11f}}, Ask::InProgress, 0.99f, 1.0f},
      {"without a monitored transform only the own lane counts", {}, {{0.0f}}, Ask::InProgress, 0.95f, 1.0f, 0, kFar, "None", true, false},
      // ----- the player standing in the lane ahead (mode 0): A at z 50, B at z 60 -----
      {"player on the centre line ahead", {}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {0, 0, 55}, "Player"},
      {"player level with A counts as ahead", {}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {1, 0, 50}, "Player"},
      {"player just behind A", {}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {0, 0, 49.9f}},
      {"player just beyond B", {}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {0, 0, 60.1f}},
      {"player inside the band's width", {}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {-1.9f, 0, 55}, "Player"},
      {"player outside the band's width", {}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {2.1f, 0, 55}},
      {"a wider LaneWidth takes the player in", {}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {2.5f, 0, 55}, "Player", true, true, 3.0f},
      {"mode 1 never sees the player", {}, {}, Ask::InProgress, 0.5f, 1.0f, 1, {0, 0, 55}},
      {"a car ahead is found before the player", {{0.55f}}, {}, Ask::InProgress, 0.5f, 1.0f, 0, {0, 0, 52}, "AI"},
      // ----- joining an ordinary road's lane -----
      {"join: a car standing at the lane's start does not keep others out", {{0.0f}}, {}, Ask::Join, 0.9f, 0, 0, kFar, "yes"},
      {"join: a car within the first keeping distance does", {{0.05f}}, {}, Ask::Join, 0.9f, 0, 0, kFar, "no"},
      {"join: the player standing at the lane's start does", {}, {}, Ask::Join, 0.9f, 0, 0, {0, 0, 3}, "no"},
      {"join: the look stays on the new lane when its first stretch ends before its end", {}, {{0.0f}}, Ask::Join, 0.9f, 0, 0, kFar, "yes"},
      {"join: a closed road refuses", {}, {}, Ask::Join, 0.9f, 0, 0, kFar, "no", true, true, 2.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficTestScene s;
    LaneBezierHandler* a = s.AddLane(s.AddRoad(3), {0, 0, 0}, {0, 0, 100});
    LaneBezierHandler* b = s.AddLane(s.AddRoad(), {0, 0, 100}, {0, 0, 200});
    TrafficTestScene::Link(a, b);
    // Lane A's road is an intersection record only so that it can be closed; joining it as an
    // ordinary road is asked with its id set back below.
    s.Activate();
    s.mgr->TrafficData[0].RoadData[0].IntersectionID = -1;
    s.mgr->TrafficData[0].RoadData[0].RoadClosed = c.closed;
    s.mgr->StopForOffRoadCars = c.stopForOffRoadCars;
    s.mgr->LaneWidth = c.laneWidth;
    s.player->transform().SetPosition(c.player);
    if (!c.monitored) s.mgr->RemoveMonitoredTransform(s.player);
    EXPECT_EQ(s.mgr->CachedTrafficMonitoredTransformCount, c.monitored ? 1 : 0);
    int id = 0;
    auto place = [&](TrafficLaneData& lane, const std::vector<Rec>& recs) {
      for (const Rec& r : recs) {
        s.mgr->CarObjects.emplace_back();
        s.mgr->CarObjects.back().IsOnRoad = r.onRoad;
        AIVehicleLaneData rec(id++, r.progress, 0.0f, 0);
        rec.LastBlockageReason = r.reason;
        lane.AddVehicle(rec);
      }
    };
    place(s.Lane(0, 0), c.here);
    place(s.Lane(1, 0), c.next);
    TrafficLaneData& lane = s.Lane(0, 0);
    std::string got;
    switch (c.ask) {
      case Ask::BlockState: got = Name(s.mgr->GetTrafficBlockState(lane, c.from, c.toOrTimes)); break;
      case Ask::InProgress: got = Name(s.mgr->IsVehicleInProgress(lane, c.from, c.mode, c.toOrTimes)); break;
      case Ask::Join: {
        // A car at the end of a lane before A asks to enter it.
        AIVehicleLaneData joining(99, c.from, 1.0f, 0);
        got = s.mgr->CanJoinLane(lane, joining, 0.1f, true) ? "yes" : "no";
        break;
      }
    }
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace kerb::test
