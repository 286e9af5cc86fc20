// Lane movement of the traffic manager: acceleration, keeping distance, queueing at lane
// ends, hand-over to following lanes, closed roads, intersections taking turns, the horn at a
// player blocking a queue, level-of-detail switching and road alignment on real ray casts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "TrafficTestScene.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"
#include "tests/support/ExpectNear.h"

namespace kerb::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// Progress of every car record on a lane, front first.
std::vector<float> Progresses(TrafficLaneData& lane) {
  std::vector<float> p;
  for (auto& r : lane.ActiveAIVehicles) p.push_back(r.VehicleProgress);
  std::sort(p.rbegin(), p.rend());
  return p;
}

int RecordCount(TrafficTestScene& s) {
  int n = 0;
  for (auto& road : s.mgr->TrafficData[0].RoadData)
    for (auto& lane : road.Lanes) {
      EXPECT_EQ(lane.TotalActiveAIVehicles, static_cast<int>(lane.ActiveAIVehicles.size()));
      n += lane.TotalActiveAIVehicles;
    }
  return n;
}

TEST(TrafficLaneMovementTest, FreeCarAcceleratesInOneSecondAndCruisesAtFifteenUnits) {
  TrafficTestScene s;
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 1000});
  s.Activate();
  ASSERT_EQ(s.mgr->SpawnTrafficVehicleAt(0, 0, 0.0f), 0);
  AIVehicleLaneData& rec = s.Lane(0, 0).ActiveAIVehicles[0];
  rec.VehicleSpeed = 0.0f;
  s.Steps(30);
  EXPECT_NEAR(rec.VehicleSpeed, 0.5f, kDt + 1e-4f);
  s.Steps(30);
  EXPECT_NEAR(rec.VehicleSpeed, 1.0f, 1e-5f);
  s.Steps(1);
  // The last increment may take it a little above 1.
  EXPECT_GE(rec.VehicleSpeed, 1.0f);
  EXPECT_LT(rec.VehicleSpeed, 1.0f + kDt + 1e-4f);
  s.Steps(59);
  // Two seconds: half a second's worth while speeding up, then one second at 15 units/s.
  EXPECT_NEAR(rec.VehicleProgress * 1000.0f, 15.0f * (0.5f + 1.0f), 15.0f * 2 * kDt);
  EXPECT_EQ(s.mgr->CarObjects[0].Speed, rec.VehicleSpeed);
}

// Cars queue at a dead end: the first stands at the end for good, every one behind it keeps
// the keeping distance, at every step and for whichever level of detail they are in.
TEST(TrafficLaneMovementTest, QueueAtDeadEndKeepsTheDistanceInEveryMode) {
  struct Case {
    const char* name;
    Vec3 player;
    int mode;
  };
  const Case cases[] = {{"near (mode 0)", {8, 0, 82}, 0}, {"mode 1", {60, 0, 60}, 1}, {"far (mode 3)", {900, 0, 60}, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficTestScene s;
    s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 100});
    s.player->transform().SetPosition(c.player);
    s.Activate();
    for (float p : {0.05f, 0.2f, 0.35f, 0.5f, 0.65f}) s.mgr->SpawnTrafficVehicleAt(0, 0, p);
    TrafficLaneData& lane = s.Lane(0, 0);
    const float stepProgress = 15.0f * kDt / 100.0f;
    // The first step that breaks the queue ends this row's stepping (and only this row's).
    bool queued = true;
    for (int i = 0; i < 60 * 15 && queued; ++i) {
      s.world.Step(kDt);
      std::vector<float> p = Progresses(lane);
      EXPECT_EQ(p.size(), 5u) << "step " << i;
      queued = p.size() == 5u;
      for (size_t k = 1; k < p.size() && queued; ++k) {
        EXPECT_GE(p[k - 1] - p[k], 0.1f - stepProgress - 1e-4f) << "step " << i;
        queued = p[k - 1] - p[k] >= 0.1f - stepProgress - 1e-4f;
      }
    }
    if (!queued) continue;
    std::vector<float> p = Progresses(lane);
    EXPECT_EQ(p[0], 1.0f);
    for (size_t k = 1; k < p.size(); ++k) {
      EXPECT_LE(p[k - 1] - p[k], 0.1f + 1e-4f);
    }
    for (auto& r : lane.ActiveAIVehicles) {
      EXPECT_EQ(r.VehicleSpeed, 0.0f);
      EXPECT_EQ(r.CalculationMode, c.mode);
      EXPECT_EQ(r.LastBlockageReason, r.VehicleProgress == 1.0f ? BlockageType::None : BlockageType::AI);
    }
    // The first car waits at the dead end without checking again.
    auto front = std::find_if(lane.ActiveAIVehicles.begin(), lane.ActiveAIVehicles.end(),
                              [](auto& r) { return r.VehicleProgress == 1.0f; });
    EXPECT_GT(front->TimeUntilNextProgressCheck, 9.9f);
  }
}

TEST(TrafficLaneMovementTest, HandOverPicksAFollowingLaneAndKeepsOneRecordPerCar) {
  TrafficTestScene s;
  auto* a = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 100});
  auto* b = s.AddLane(s.AddRoad(), {0, 0, 100}, {-200, 0, 100});
  auto* c = s.AddLane(s.AddRoad(), {0, 0, 100}, {200, 0, 100});
  TrafficTestScene::Link(a, b);
  TrafficTestScene::Link(a, c);
  s.Activate();
  const int cars = 8;
  for (int i = 0; i < cars; ++i) s.mgr->SpawnTrafficVehicleAt(0, 0, 0.12f * static_cast<float>(i));
  std::map<int, float> speedBefore;
  for (int i = 0; i < 60 * 12; ++i) {
    for (auto& r : s.Lane(0, 0).ActiveAIVehicles) speedBefore[r.VehicleID] = r.VehicleSpeed;
    s.world.Step(kDt);
    ASSERT_EQ(RecordCount(s), cars) << "step " << i;
    for (int lane : {1, 2})
      for (auto& r : s.Lane(lane, 0).ActiveAIVehicles)
        if (r.VehicleProgress < 0.05f && speedBefore.count(r.VehicleID)) {
          // Arrived this step or the last few: speed and mode came with it.
          EXPECT_GE(r.VehicleSpeed, speedBefore[r.VehicleID] - 1e-5f);
        }
  }
  EXPECT_EQ(s.Lane(0, 0).TotalActiveAIVehicles, 0);
  EXPECT_GT(s.Lane(1, 0).TotalActiveAIVehicles, 0);
  EXPECT_GT(s.Lane(2, 0).TotalActiveAIVehicles, 0);
  EXPECT_EQ(s.Lane(1, 0).TotalActiveAIVehicles + s.Lane(2, 0).TotalActiveAIVehicles, cars);
  for (int i = 0; i < cars; ++i) EXPECT_NE(s.Record(i), nullptr) << i;
}

TEST(TrafficLaneMovementTest, OneClosedFollowingLaneHoldsEveryCarUntilTheRoadsOpen) {
  TrafficTestScene s;
  auto* a = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 40});
  auto* b = s.AddLane(s.AddRoad(), {0, 0, 40}, {-200, 0, 40});
  auto* c = s.AddLane(s.AddRoad(), {0, 0, 40}, {200, 0, 40});
  TrafficTestScene::Link(a, b);
  TrafficTestScene::Link(a, c);
  s.Activate();
  s.mgr->CloseRoad(2);
  s.mgr->SpawnTrafficVehicleAt(0, 0, 0.5f);
  s.mgr->SpawnTrafficVehicleAt(0, 0, 0.1f);
  s.Steps(60 * 6);
  EXPECT_EQ(s.Lane(0, 0).TotalActiveAIVehicles, 2);
  EXPECT_EQ(Progresses(s.Lane(0, 0))[0], 1.0f);
  EXPECT_EQ(s.Lane(1, 0).TotalActiveAIVehicles + s.Lane(2, 0).TotalActiveAIVehicles, 0);
  s.mgr->ResetAllClosedRoads();
  s.Steps(60 * 6);
  EXPECT_EQ(s.Lane(0, 0).TotalActiveAIVehicles, 0);
  EXPECT_EQ(s.Lane(1, 0).TotalActiveAIVehicles + s.Lane(2, 0).TotalActiveAIVehicles, 2);
}

// A car standing at its lane end behind a full following lane: how long it waits before its
// next blockage check depends on its level of detail (near cars see the car ahead on the next
// lane themselves; far ones get the longer waits, a refused hand-over sets its own).
TEST(TrafficLaneMovementTest, LaneEndCheckTimesByMode) {
  struct Case {
    float playerX;
    int mode;
    float wait;
    BlockageType reason;
  };
  const Case cases[] = {{10, 0, 0.1f, BlockageType::AI},
                        {60, 1, 0.25f, BlockageType::AI},
                        {170, 2, 0.5f, BlockageType::None},
                        {300, 3, 1.0f, BlockageType::None}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TrafficTestScene s;
    auto* a = s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 100});
    auto* b = s.AddLane(s.AddRoad(), {0, 0, 100}, {0, 0, 103});  // short dead end, its car stays
    TrafficTestScene::Link(a, b);
    s.player->transform().SetPosition({c.playerX, 0, 100});
    s.Activate();
    s.mgr->SpawnTrafficVehicleAt(1, 0, 1.0f);
    s.mgr->SpawnTrafficVehicleAt(0, 0, 1.0f);
    s.Steps(3);
    AIVehicleLaneData& rec = s.Lane(0, 0).ActiveAIVehicles.at(0);
    EXPECT_EQ(rec.CalculationMode, c.mode);
    rec.TimeUntilNextProgressCheck = 0.0f;
    rec.VehicleSpeed = 0.0f;
    s.mgr->OnFrame();
    EXPECT_EQ(s.Lane(0, 0).TotalActiveAIVehicles, 1);  // still waiting
    EXPECT_EQ(rec.VehicleSpeed, 0.0f);
    EXPECT_EQ(rec.LastBlockageReason, c.reason);
    EXPECT_NEAR(rec.TimeUntilNextProgressCheck, c.wait - kDt, 1e-5f);
  }
}

// The joining rules, one table: the new lane's flags, which other lanes of the intersection
// road hold a car, and whether the road is closed.
TEST(TrafficLaneMovementTest, CanJoinLaneFollowsTheIntersectionRules) {
  enum Lane { Wait = 0, Normal = 1, DontWait = 2, Normal2 = 3 };
  struct Case {
    const char* name;
    int newLane;
    std::vector<int> occupied;
    bool closed;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"wait lane, intersection empty", Wait, {}, false, true},
      {"wait lane, a normal lane occupied", Wait, {Normal}, false, false},
      {"wait lane, only a dont-wait lane occupied", Wait, {DontWait}, false, true},
      {"wait lane, itself occupied", Wait, {Wait}, false, true},
      {"normal lane, another normal lane occupied", Normal, {Normal2}, false, true},
      {"normal lane, a wait lane occupied", Normal, {Wait}, false, false},
      {"dont-wait lane, a wait lane occupied", DontWait, {Wait, Normal}, false, true},
      {"dont-wait lane, road closed", DontWait, {}, true, false},
      {"wait lane, road closed", Wait, {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficTestScene s;
    int in = s.AddRoad();
    auto* approach = s.AddLane(in, {0, 0, -50}, {0, 0, 0});
    int x = s.AddRoad(7);
    LaneBezierHandler* first = nullptr;
    for (int l = 0; l < 4; ++l) {
      auto* h = s.AddLane(x, {static_cast<float>(l) * 5, 0, 0}, {static_cast<float>(l) * 5, 0, 20});
      h->IsIntersection = true;
      h->WaitForClearIntersection = l == Wait;
      h->DontWaitForThisLane = l == DontWait;
      if (!first) first = h;
    }
    TrafficTestScene::Link(approach, first);
    s.Activate();
    for (int l : c.occupied) s.mgr->SpawnTrafficVehicleAt(x, l, 0.5f);
    if (c.closed) s.mgr->CloseIntersection(7);
    AIVehicleLaneData rec(99, 1.0f, 0.0f, 0);
    EXPECT_EQ(s.mgr->CanJoinLane(s.Lane(x, c.newLane), rec, 0.5f, true), c.expected);
  }
}

TEST(TrafficLaneMovementTest, OrdinaryLaneJoinCountsOnlyCarsAfterItsStart) {
  TrafficTestScene s;
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 100});
  s.Activate();
  AIVehicleLaneData rec(99, 1.0f, 0.0f, 0);
  s.mgr->SpawnTrafficVehicleAt(0, 0, 0.0f);
  EXPECT_TRUE(s.mgr->CanJoinLane(s.Lane(0, 0), rec, 0.1f, true));
  // The look into following lanes does count a car standing at their start.
  EXPECT_EQ(s.mgr->GetTrafficBlockState(s.Lane(0, 0), -1.0f, 0.1f), BlockageType::AI);
  s.Lane(0, 0).ActiveAIVehicles[0].VehicleProgress = 0.05f;
  EXPECT_FALSE(s.mgr->CanJoinLane(s.Lane(0, 0), rec, 0.1f, true));
  s.Lane(0, 0).ActiveAIVehicles[0].VehicleProgress = 0.1f;  // exactly at the keeping distance
  EXPECT_TRUE(s.mgr->CanJoinLane(s.Lane(0, 0), rec, 0.1f, true));
}

// Two crossing approaches into one intersection whose lanes wait for a clear crossing: at no
// step are both crossing lanes occupied, and both queues get through.
TEST(TrafficLaneMovementTest, CrossingQueuesTakeTurnsAtAnIntersection) {
  TrafficTestScene s;
  int roadN = s.AddRoad(), roadE = s.AddRoad(), roadX = s.AddRoad(0), roadOut = s.AddRoad();
  auto* north = s.AddLane(roadN, {0, 0, -60}, {0, 0, -10});
  auto* east = s.AddLane(roadE, {-60, 0, 0}, {-10, 0, 0});
  auto* crossNS = s.AddLane(roadX, {0, 0, -10}, {0, 0, 10});
  auto* crossEW = s.AddLane(roadX, {-10, 0, 0}, {10, 0, 0});
  auto* outN = s.AddLane(roadOut, {0, 0, 10}, {0, 0, 400});
  auto* outE = s.AddLane(roadOut, {10, 0, 0}, {400, 0, 0});
  crossNS->WaitForClearIntersection = crossEW->WaitForClearIntersection = true;
  crossNS->IsIntersection = crossEW->IsIntersection = true;
  TrafficTestScene::Link(north, crossNS);
  TrafficTestScene::Link(east, crossEW);
  TrafficTestScene::Link(crossNS, outN);
  TrafficTestScene::Link(crossEW, outE);
  s.Activate();
  for (float p : {0.0f, 0.25f, 0.5f, 0.75f}) {
    s.mgr->SpawnTrafficVehicleAt(roadN, 0, p);
    s.mgr->SpawnTrafficVehicleAt(roadE, 0, p);
  }
  int eastHeldBack = 0;
  for (int i = 0; i < 60 * 30; ++i) {
    s.world.Step(kDt);
    ASSERT_FALSE(s.Lane(roadX, 0).TotalActiveAIVehicles > 0 && s.Lane(roadX, 1).TotalActiveAIVehicles > 0) << i;
    std::vector<float> east = Progresses(s.Lane(roadE, 0));
    if (!east.empty() && east[0] == 1.0f && s.Lane(roadX, 0).TotalActiveAIVehicles > 0) ++eastHeldBack;
  }
  EXPECT_GT(eastHeldBack, 60);  // the east queue really waited for the north one
  EXPECT_EQ(s.Lane(roadOut, 0).TotalActiveAIVehicles, 4);
  EXPECT_EQ(s.Lane(roadOut, 1).TotalActiveAIVehicles, 4);
}

// The player standing in the lane stops the first car; the reason passes down the queue and
// the cars near enough honk, the far ones never do.
TEST(TrafficLaneMovementTest, QueueBehindThePlayerHonksWhereItIsNear) {
  TrafficTestScene s;
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 400});
  s.player->transform().SetPosition({0.5f, 0, 296});
  s.Activate();
  std::vector<int> ids;
  for (float z = 290; z > 60; z -= 11) ids.push_back(s.mgr->SpawnTrafficVehicleAt(0, 0, z / 400.0f));
  std::map<int, bool> honked;
  for (int i = 0; i < 60 * 20; ++i) {
    s.world.Step(kDt);
    for (int id : ids) {
      AIVehicleLaneData* r = s.Record(id);
      ASSERT_TRUE(r);
      if (s.mgr->CarObjects[static_cast<size_t>(id)].HornAudio->isPlaying()) honked[id] = true;
      // Never more often than once a second.
      EXPECT_LE(r->TimeUntilHornCanBeUsedAgain, 5.0f);
    }
  }
  int near = 0, far = 0;
  for (int id : ids) {
    AIVehicleLaneData* r = s.Record(id);
    EXPECT_EQ(r->VehicleSpeed, 0.0f) << id;
    EXPECT_EQ(r->LastBlockageReason, BlockageType::Player) << id;
    if (r->CalculationMode <= 1) {
      ++near;
      EXPECT_TRUE(honked[id]) << id;
    } else {
      ++far;
      EXPECT_FALSE(honked[id]) << id;
      EXPECT_LT(r->TimeUntilHornCanBeUsedAgain, 0.0f);  // never set
    }
  }
  EXPECT_GT(near, 3);
  EXPECT_GT(far, 3);
  // The player walks off: the queue drives on.
  s.player->transform().SetPosition({30, 0, 296});
  s.Steps(60 * 3);
  EXPECT_GT(s.Record(ids[0])->VehicleSpeed, 0.9f);
}

// Level of detail by distance, for both graphics tiers: mode, body switches, counters and
// where a far car is parked.
TEST(TrafficLaneMovementTest, LevelOfDetailSwitchesTheBodyByDistance) {
  struct Case {
    int tier;
    float distance;
    int mode;
    bool kinematic, collisions, interpolated;
  };
  const Case cases[] = {
      {1, 10, 0, true, true, true},    {1, 100, 1, true, true, false}, {1, 170, 2, true, false, false},
      {1, 250, 3, true, false, false}, {0, 25, 1, true, true, false},  {0, 90, 2, true, false, false},
      {0, 120, 3, true, false, false},
  };
  for (ActionWhenFar far : {ActionWhenFar::MoveInactiveUnderground, ActionWhenFar::DisableCarObject})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "tier " << c.tier << " at " << c.distance << " far action "
                                      << static_cast<int>(far));
      TrafficTestScene s;
      s.mgr->TrafficActionWhenFar = far;
      s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 100});
      s.Activate();
      s.mgr->CachedGraphicsTier = c.tier;
      s.mgr->SpawnTrafficVehicleAt(0, 0, 1.0f);  // stands at the dead end
      s.player->transform().SetPosition({c.distance, 0, 100});
      s.Steps(60 * 6);  // a near car re-checks its distance every 5 s
      AIVehicleLaneData* r = s.Record(0);
      EXPECT_EQ(r->CalculationMode, c.mode);
      int counts[4] = {s.mgr->CalcMode0Count, s.mgr->CalcMode1Count, s.mgr->CalcMode2Count, s.mgr->CalcMode3Count};
      for (int m = 0; m < 4; ++m) EXPECT_EQ(counts[m], m == c.mode ? 1 : 0) << m;
      RigidBody* rb = s.mgr->CarObjects[0].VehicleRigidbody.get();
      EXPECT_EQ(rb->isKinematic, c.kinematic);
      EXPECT_FALSE(rb->useGravity);
      EXPECT_EQ(rb->detectCollisions, c.collisions);
      EXPECT_EQ(rb->interpolation == RigidbodyInterpolation::Interpolate, c.interpolated);
      Vec3 at = s.mgr->CarObjects[0].VehicleObj->transform().position();
      if (c.mode == 3 && far == ActionWhenFar::MoveInactiveUnderground)
        EXPECT_EQ(at, s.mgr->DespawnCarPosition);
      else if (c.mode < 3)
        EXPECT_LT((at - Vec3{0, 0, 100}).Length(), 0.01f);
      else
        EXPECT_GT(at.y, -1.0f);  // stays where it was
    }
}

TEST(TrafficLaneMovementTest, CarOffItsLaneIsPutBackWhenFar) {
  TrafficTestScene s;
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 100});
  s.player->transform().SetPosition({0, 0, 150});
  s.Activate();
  s.mgr->TrafficActionWhenHit = ActionWhenHit::StopBecomePhysical;
  s.mgr->SpawnTrafficVehicleAt(0, 0, 1.0f);
  s.Steps(10);
  VehicleTrafficData& car = s.mgr->CarObjects[0];
  ASSERT_EQ(s.Record(0)->CalculationMode, 1);
  car.IsOnRoad = false;  // knocked off
  s.Record(0)->TimeUntilNextDistanceCheck = 0.0f;
  s.player->transform().SetPosition({0, 0, 260});  // mode 2 from the car
  s.Steps(2);
  EXPECT_EQ(s.Record(0)->CalculationMode, 2);
  EXPECT_FALSE(car.VehicleRigidbody->isKinematic);
  EXPECT_TRUE(car.VehicleRigidbody->useGravity);
  EXPECT_TRUE(car.VehicleRigidbody->detectCollisions);
  s.player->transform().SetPosition({0, 0, 2000});
  s.Steps(60 * 4);  // an off-lane car checks its distance every 3 s
  EXPECT_TRUE(car.IsOnRoad);
  EXPECT_EQ(s.Record(0)->CalculationMode, 3);
  EXPECT_TRUE(car.VehicleRigidbody->isKinematic);
  EXPECT_FALSE(car.VehicleRigidbody->useGravity);
}

// ----- road alignment on the physics world's ray casts -----

struct RoadScene : TrafficTestScene {
  // A ground of the "Road" layer: flat at `height`, or tilted about x by `pitch` degrees.
  explicit RoadScene(float height, float pitch = 0.0f, float centreZ = 200.0f, float size = 600.0f) {
    world.layers().Define("Road", 8);
    GameObject* ground = world.CreateObject("Ground");
    ground->SetLayer(8);
    ground->transform().SetPosition({0, height, centreZ});
    ground->transform().SetEulerAngles({pitch, 0, 0});
    ground->transform().SetLocalScale({size / 10, 1, size / 10});
    ground->AddComponent<MeshCollider>()->primitive = MeshPrimitive::Plane;
    mgr->NeverRaycast = false;
  }
};

TEST(TrafficLaneMovementTest, AlignmentPutsCarsOnTheRoadSurface) {
  struct Case {
    const char* name;
    float pitch;
    bool never, onlyActivated;
  };
  const Case cases[] = {{"flat road above the lane", 0, false, false},
                        {"sloped road", -10, false, false},
                        {"only when activated", -10, false, true},
                        {"never", 0, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadScene s(2.0f, c.pitch);
    s.mgr->NeverRaycast = c.never;
    s.mgr->OnlyRaycastWhenActivated = c.onlyActivated;
    s.AddLane(s.AddRoad(), {0, 0, 150}, {0, 0, 300});
    s.player->transform().SetPosition({6, 0, 160});
    s.Activate();
    s.mgr->SpawnTrafficVehicleAt(0, 0, 0.0f);
    VehicleTrafficData& car = s.mgr->CarObjects[0];
    float slope = std::tan(c.pitch * kDeg2Rad);
    auto surface = [&](float z) { return 2.0f - (z - 200.0f) * slope; };
    int framesWithRays = 0;
    for (int i = 0; i < 60; ++i) {
      s.world.Step(kDt);
      framesWithRays += s.mgr->RaycastsThisFrame > 0 ? 1 : 0;
    }
    Vec3 p = car.VehicleObj->transform().position();
    EXPECT_EQ(s.Record(0)->CalculationMode, 0);
    if (c.never) {
      EXPECT_EQ(framesWithRays, 0);
      EXPECT_NEAR(p.y, 0.0f, 1e-4f);  // heights come from the lane only
      EXPECT_NEAR(Dot(car.VehicleObj->transform().up(), Vec3::Up()), 1.0f, 1e-4f);
    } else if (c.onlyActivated) {
      EXPECT_EQ(framesWithRays, 0);
      // The one forced ray at spawn gave the height at the lane start; no ray since.
      EXPECT_NEAR(car.RaycastYPoint, surface(150), 0.01f);
      EXPECT_NEAR(p.y, surface(150), 0.01f);
    } else {
      EXPECT_GT(framesWithRays, 20);
      // Heights follow the hits with a short lag.
      EXPECT_NEAR(p.y, surface(p.z), 0.05f + 15.0f * 0.1f * std::fabs(slope));
      Vec3 normal = Quat::Euler({c.pitch, 0, 0}) * Vec3::Up();
      EXPECT_GT(Dot(car.VehicleObj->transform().up(), normal), 0.9999f);
      EXPECT_NEAR(Dot(car.RaycastUpVector, normal), 1.0f, 1e-4f);
      EXPECT_NEAR(car.VehicleObj->transform().forward().x, 0.0f, 1e-3f);  // still along the lane
    }
  }
}

// The placement reads a car's pose the cheap way only where that is its world pose (a car at
// the top of the scene); one hung under a turned and moved object still follows its lane.
TEST(TrafficLaneMovementTest, CarUnderAnotherObjectStillTurnsToItsLaneAndIsPlacedOnIt) {
  for (bool hung : {false, true}) {
    SCOPED_TRACE(hung ? "under a turned object" : "at the top of the scene");
    TrafficTestScene s;
    s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 1000});
    s.player->transform().SetPosition({6, 0, 20});
    s.Activate();
    ASSERT_EQ(s.mgr->SpawnTrafficVehicleAt(0, 0, 0.0f), 0);
    VehicleTrafficData& car = s.mgr->CarObjects[0];
    Transform& tr = car.VehicleObj->transform();
    // Turned off its lane's heading by 60 degrees, then hung (or not) under a holder turned a
    // quarter and moved: the world pose is kept, the local one is far from it.
    tr.SetRotation(Quat::Euler(0, 60, 0));
    GameObject* holder = s.world.CreateObject("Holder");
    holder->transform().SetPosition({100, 0, -40});
    holder->transform().SetRotation(Quat::Euler(0, 90, 0));
    if (hung) tr.SetParent(&holder->transform(), true);
    s.Steps(120);
    ASSERT_EQ(s.Record(0)->CalculationMode, 0);
    EXPECT_GT(s.Record(0)->VehicleProgress, 0.01f);
    ExpectNear(tr.position(), car.LastTargetPosition, 1e-3f);
    // Turned back to the lane: its heading along +z.
    EXPECT_NEAR(tr.forward().z, 1.0f, 1e-3f);
    EXPECT_NEAR(tr.forward().x, 0.0f, 0.03f);
  }
}

TEST(TrafficLaneMovementTest, MissedRayKeepsTheLastNormalAndHeight) {
  RoadScene s(2.0f, -5.0f, 450.0f, 100.0f);
  // The lane runs off the ground's far edge at z = 500.
  s.AddLane(s.AddRoad(), {0, 0, 480}, {0, 0, 700});
  s.player->transform().SetPosition({6, 0, 480});
  s.Activate();
  s.mgr->SpawnTrafficVehicleAt(0, 0, 0.0f);
  VehicleTrafficData& car = s.mgr->CarObjects[0];
  s.Steps(30);
  ASSERT_LT(car.TimeSinceLastValidRaycast, 0.1f);
  // Move the player along so the car stays near; beyond the edge the rays miss.
  for (int i = 0; i < 120; ++i) {
    s.player->transform().SetPosition({6, 0, car.VehicleObj->transform().position().z});
    s.world.Step(kDt);
  }
  EXPECT_GT(car.VehicleObj->transform().position().z, 510.0f);
  EXPECT_GT(car.TimeSinceLastValidRaycast, 1.0f);
  Vec3 normal = Quat::Euler({-5, 0, 0}) * Vec3::Up();
  EXPECT_NEAR(Dot(car.RaycastUpVector, normal), 1.0f, 1e-4f);
  EXPECT_GT(Dot(car.VehicleObj->transform().up(), normal), 0.9999f);
  EXPECT_NEAR(car.VehicleObj->transform().position().y, car.RaycastYPoint, 0.01f);
}

// Many cars share the frame's ray budget: a car casts beyond it only once it has gone five or
// six steps without a valid ray, so no car goes longer than that, and near cars may use twice
// the budget.
TEST(TrafficLaneMovementTest, RaysStayWithinTheFrameBudget) {
  for (float playerX : {60.0f, 10.0f}) {
    SCOPED_TRACE(playerX);
    RoadScene s(0.5f);
    for (int l = 0; l < 10; ++l) s.AddLane(s.AddRoad(), {l * 2.0f, 0, 0}, {l * 2.0f, 0, 400});
    s.player->transform().SetPosition({playerX, 0, 100});
    s.Activate();
    for (int l = 0; l < 10; ++l)
      for (int k = 0; k < 4; ++k) s.mgr->SpawnTrafficVehicleAt(l, 0, 0.2f + 0.05f * static_cast<float>(k));
    s.Steps(5);
    int total = 0, frames = 0;
    float worstGap = 0.0f;
    for (int i = 0; i < 90; ++i) {
      // Keep the cars in one mode while they drive by.
      s.player->transform().SetPosition({playerX, 0, s.mgr->CarObjects[0].VehicleObj->transform().position().z});
      int starved = 0;
      for (auto& car : s.mgr->CarObjects) starved += car.TimeSinceLastValidRaycast > 5.0f * kDt - 1e-6f ? 1 : 0;
      s.world.Step(kDt);
      int budget = s.mgr->MaxRaycastsPerFrame;
      int mode0 = s.mgr->CalcMode0Count;
      ASSERT_EQ(budget, static_cast<int>(std::ceil((s.mgr->CalcMode0Count + s.mgr->CalcMode1Count +
                                                    s.mgr->CalcMode2Count) / 5.0f * 2.0f)));
      int allowed = (mode0 > 0 ? 2 * budget : budget) + starved;
      EXPECT_LE(s.mgr->RaycastsThisFrame, allowed) << "frame " << i;
      total += s.mgr->RaycastsThisFrame;
      ++frames;
      for (auto& car : s.mgr->CarObjects) worstGap = std::max(worstGap, car.TimeSinceLastValidRaycast);
    }
    EXPECT_LE(worstGap, 7.0f * kDt);
    // Far fewer rays than one per car and frame, but every car gets its share.
    EXPECT_LT(total, frames * 40);
    EXPECT_GT(total, frames * 40 / 7);
    for (auto& car : s.mgr->CarObjects) EXPECT_NEAR(car.VehicleObj->transform().position().y, 0.5f, 0.01f);
  }
}

}  // namespace
}  // namespace kerb::test
