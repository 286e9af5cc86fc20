// Building the lane records from the lane objects of a level, and the checks of lane caches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TrafficTestScene.h"
#include "game/traffic/TrafficNetwork.h"

namespace kerb::test {
namespace {

// Builds small traffic maps through TrafficTestScene, runs BuildTrafficNetwork on them, and checks
// the resulting lane records, the bezier caches and the log. In the scenes lanes follow one
// another through object links, which the build turns into pairs of road and lane index. A result
// of 0 is expected for a sound map, and at least 1 once a lane is spoiled. The last tests also
// activate the scene, spawn a car and step it, to show that odd lanes and links do not break
// driving.
TEST(TrafficNetworkTest, BuildsRoadsLanesAndFollowingLanesFromObjects) {
  TrafficTestScene s;
  int r0 = s.AddRoad(), r1 = s.AddRoad(4);
  LaneBezierHandler* a = s.AddLane(r0, {0, 0, 0}, {0, 0, 50});
  LaneBezierHandler* b = s.AddLane(r0, {4, 0, 50}, {4, 0, 0});
  LaneBezierHandler* x = s.AddLane(r1, {0, 0, 50}, {0, 0, 70}, {{0, 0, 60}});
  LaneBezierHandler* y = s.AddLane(r1, {0, 0, 50}, {20, 0, 70}, {{0, 0, 70}});
  // A child that does not start a lane is not a lane.
  s.world.CreateObject("Sign", s.mgr->TrafficData[0].RoadData[0].RoadObj.get());
  x->WaitForClearIntersection = true;
  y->DontWaitForThisLane = true;
  TrafficTestScene::Link(a, x);
  TrafficTestScene::Link(a, y);
  // Neither x nor y ends where b starts, at (4, 0, 50), so the expected successor can come only
  // from the link and not from matching positions.
  TrafficTestScene::Link(x, b);
  TrafficTestScene::Link(y, b);
  EXPECT_EQ(s.mgr->BuildTrafficNetwork(), 0);

  MapTrafficData& map = s.mgr->TrafficData[0];
  ASSERT_EQ(map.RoadCount, 2);
  ASSERT_EQ(map.RoadData[0].LaneCount, 2);
  ASSERT_EQ(map.RoadData[1].LaneCount, 2);
  EXPECT_EQ(map.RoadData[1].IntersectionID, 4);
  for (int r = 0; r < 2; ++r)
    for (auto& lane : map.RoadData[static_cast<size_t>(r)].Lanes) {
      EXPECT_EQ(lane.RoadID, r);
      EXPECT_EQ(lane.JointLaneCount, static_cast<int>(lane.JointLanes.size()));
      EXPECT_EQ(lane.EndLane.get(), lane.Bezier->EndPoint.get());
      EXPECT_EQ(lane.StartLane.get(), &lane.Bezier->gameObject());
    }
  EXPECT_EQ(s.Lane(0, 0).Bezier.get(), a);
  EXPECT_EQ(s.Lane(0, 1).Bezier.get(), b);
  // Each pair is road index, then lane index, in the order the links were made: a leads to x at
  // (1, 0), then to y at (1, 1).
  EXPECT_EQ(s.Lane(0, 0).JointLanes, (std::vector<JointLaneData>{{1, 0}, {1, 1}}));
  EXPECT_EQ(s.Lane(1, 0).JointLanes, (std::vector<JointLaneData>{{0, 1}}));
  EXPECT_TRUE(s.Lane(0, 1).JointLanes.empty());
  EXPECT_TRUE(s.Lane(1, 0).WaitForClearIntersection);
  EXPECT_TRUE(s.Lane(1, 1).DontWaitForThisLane);
  // Only x had this flag set, so a flag leaking between records of the same road would show here.
  EXPECT_FALSE(s.Lane(1, 1).WaitForClearIntersection);
}

TEST(TrafficNetworkTest, FillsDirectionsThatWereNeverAuthored) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {30, 0, 30}, {{0, 0, 30}});
  // An all-zero quaternion is no rotation, so it can mark an entry as not yet filled.
  for (auto& q : h->CachedDir) q = Quat{0, 0, 0, 0};
  // An authored entry is kept as it is.
  h->CachedDir[5] = Quat::Euler(0, 80, 0);
  EXPECT_EQ(s.mgr->BuildTrafficNetwork(), 0);
  for (int k = 0; k < 5; ++k) {
    Vec3 fwd = h->CachedDir[static_cast<size_t>(k)] * Vec3::Forward();
    // Entry k belongs to curve parameter k * 0.2, so the six entries span 0 to 1 and entry 5 is
    // the lane's end.
    Vec3 along = h->GetVelocity(k * 0.2f).Normalized();
    EXPECT_NEAR(Dot(fwd, along), 1.0f, 1e-4f) << k;
    // The lane is flat, so a filled direction must only turn about the vertical axis, without
    // roll.
    EXPECT_NEAR((h->CachedDir[static_cast<size_t>(k)] * Vec3::Up()).y, 1.0f, 1e-4f);
  }
  // The curve ends heading along x, a yaw of 90. The authored 80 is close enough to raise no
  // problem, yet far enough off to reveal an overwrite.
  EXPECT_EQ(h->CachedDir[5], Quat::Euler(0, 80, 0));
}

// One way to damage a sound two-lane road. spoil receives the scene, then lane 0 and lane 1, and
// message is a part of the text the build must log at the given level.
struct BadLaneCase {
  const char* name;
  std::function<void(TrafficTestScene&, LaneBezierHandler*, LaneBezierHandler*)> spoil;
  LogLevel level;
  const char* message;
};

TEST(TrafficNetworkTest, ReportsBadLanesByName) {
  const std::vector<BadLaneCase> cases = {
      {"following lane destroyed",
       [](TrafficTestScene&, LaneBezierHandler* a, LaneBezierHandler*) {
         // What a reference to a destroyed object reads as.
         a->JointLanes.push_back(Ref<GameObject>());
       },
       LogLevel::Error, "Traffic lane 'Map/Road 0/Lane 0': following lane 0 is missing"},
      {"following lane not a lane",
       [](TrafficTestScene& s, LaneBezierHandler* a, LaneBezierHandler*) {
         // Unlike the destroyed reference above, this object exists but has no lane record to give
         // an index pair.
         a->JointLanes.push_back(s.world.CreateObject("Lamp"));
       },
       LogLevel::Error, "following lane 'Lamp' is not a lane of traffic map 0"},
      {"point cache behind its object",
       [](TrafficTestScene&, LaneBezierHandler*, LaneBezierHandler* b) {
         // The caches are left alone here, so cached point 3, the end point, still holds z 0 while
         // the object is at z 80.
         b->EndPoint->transform().SetPosition({4, 0, 80});
       },
       LogLevel::Warning, "Traffic lane 'Map/Road 0/Lane 1': cached point 3"},
      {"stale length",
       [](TrafficTestScene&, LaneBezierHandler* a, LaneBezierHandler*) { a->CachedLength = 75.0f; },
       LogLevel::Warning, "cached length 75.000 disagrees with its points (50.000)"},
      {"direction against the lane",
       [](TrafficTestScene&, LaneBezierHandler* a, LaneBezierHandler*) { a->CachedDir[2] = Quat::Euler(0, 180, 0); },
       LogLevel::Warning, "Traffic lane 'Map/Road 0/Lane 0': cached direction 2 points against the lane"},
      {"zero length",
       [](TrafficTestScene&, LaneBezierHandler*, LaneBezierHandler* b) {
         b->EndPoint->transform().SetPosition(b->transform().position());
         // Refreshing the caches makes them agree with the moved end point, so the zero length
         // itself is the problem left to report.
         b->RegenerateCaches();
       },
       LogLevel::Error, "Traffic lane 'Map/Road 0/Lane 1' has zero length"},
      {"no end point",
       [](TrafficTestScene&, LaneBezierHandler* a, LaneBezierHandler*) { a->EndPoint = nullptr; },
       LogLevel::Error, "Traffic lane 'Map/Road 0/Lane 0' has no EndPoint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh scene for each case keeps one kind of damage from reaching the next.
    TrafficTestScene s;
    int road = s.AddRoad();
    LaneBezierHandler* a = s.AddLane(road, {0, 0, 0}, {0, 0, 50});
    LaneBezierHandler* b = s.AddLane(road, {4, 0, 50}, {4, 0, 0});
    c.spoil(s, a, b);
    // Drops whatever the setup logged, so the match below must come from the build.
    Log::Clear();
    // One change can cause several problems: moving the end point to z 80 also makes the true
    // length 30 against a cached 50.
    EXPECT_GE(s.mgr->BuildTrafficNetwork(), 1);
    EXPECT_TRUE(Log::Contains(c.level, c.message));
    // Every lane stays in the network, so ids stay what the objects say.
    EXPECT_EQ(s.mgr->TrafficData[0].RoadData[0].LaneCount, 2);
  }
}

TEST(TrafficNetworkTest, StaleCachesAreRegenerated) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 50});
  h->EndPoint->transform().SetPosition({0, 0, 80});
  s.mgr->BuildTrafficNetwork();
  EXPECT_EQ(h->GetPoint(3), (Vec3{0, 0, 80}));
  EXPECT_NEAR(h->GetLength(10, false), 80.0f, 1e-3f);
}

TEST(TrafficNetworkTest, ZeroLengthLaneNeverDividesByZero) {
  TrafficTestScene s;
  int road = s.AddRoad();
  LaneBezierHandler* a = s.AddLane(road, {0, 0, 0}, {0, 0, 0});
  LaneBezierHandler* b = s.AddLane(road, {0, 0, 0}, {0, 0, 40});
  TrafficTestScene::Link(a, b);
  s.player->transform().SetPosition({30, 0, 20});
  s.Activate();
  int id = s.mgr->SpawnTrafficVehicleAt(0, 0, 0.5f);
  ASSERT_GE(id, 0);
  s.Steps(30);
  int r = -1, l = -1;
  AIVehicleLaneData* rec = s.Record(id, &r, &l);
  ASSERT_TRUE(rec);
  EXPECT_EQ(l, 1);  // passed straight through the empty lane
  // Dividing a travelled distance by a length of 0 would leave infinity or NaN in the progress,
  // and from there in the car's position.
  EXPECT_TRUE(std::isfinite(rec->VehicleProgress));
  Vec3 p = s.mgr->CarObjects[0].VehicleObj->transform().position();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
}

// Lane records written straight into the map (not built from objects) may name lanes that do
// not exist: the link is reported and dropped, so a car at that lane's end never looks it up.
TEST(TrafficNetworkTest, LinksToMissingLanesAreDropped) {
  TrafficTestScene s;
  LaneBezierHandler* h = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 30});
  TrafficLaneData given;
  given.Bezier = h;
  given.AddJointLane(JointLaneData(0, 0));
  // With a single road holding a single lane, only (0, 0) exists. This link names a missing road
  // and the next a missing lane, which gives the two errors expected below.
  given.AddJointLane(JointLaneData(7, 0));
  given.AddJointLane(JointLaneData(0, 3));
  TrafficRoadData road;
  road.AddLane(given);
  // Removes the road built by the scene so that the handwritten one takes index 0, which the link
  // (0, 0) relies on.
  s.mgr->TrafficData[0].RoadData.clear();
  s.mgr->TrafficData[0].AddRoad(road);
  s.Activate();
  EXPECT_EQ(Log::Count(LogLevel::Error), 2);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "(road 7, lane 0) does not exist; the link is dropped"));
  TrafficLaneData& lane = s.Lane(0, 0);
  ASSERT_EQ(lane.JointLaneCount, 1);
  EXPECT_EQ(lane.JointLanes[0], JointLaneData(0, 0));
  // The remaining link loops the lane onto itself: the car goes round and round.
  s.mgr->SpawnTrafficVehicleAt(0, 0, 0.9f);
  // Starting at 0.9 leaves 3 of the lane's 30 units before the end, where the loop link is needed.
  s.Steps(120);
  ASSERT_EQ(lane.TotalActiveAIVehicles, 1);
  EXPECT_LT(lane.ActiveAIVehicles[0].VehicleProgress, 1.0f);
}

}  // namespace
}  // namespace kerb::test
