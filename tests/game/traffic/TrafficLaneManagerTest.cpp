// The traffic manager: instance, spawning and its refusals, monitored transforms, sparks,
// idle loops, map activation and road closing, and removing all traffic over frames.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "TrafficTestScene.h"
#include "engine/base/Json.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"

namespace kerb::test {
namespace {

// Walks Instance through four steps: the first manager added claims it, a second leaves it alone,
// losing the holder clears it, and the next manager added claims it again.
TEST(TrafficLaneManagerTest, InstanceIsTheFirstLiveManager) {
  World world;
  GameObject* a = world.CreateObject("A");
  auto* first = a->AddComponent<TrafficLaneManager>();
  EXPECT_EQ(TrafficLaneManager::Instance, first);
  GameObject* b = world.CreateObject("B");
  b->AddComponent<TrafficLaneManager>();
  EXPECT_EQ(TrafficLaneManager::Instance, first);
  // Destroying the holder and running a step leaves Instance null although B's manager still
  // exists: the pointer is not passed on to a manager that is already there. That is why C's
  // manager, added next, can take it.
  world.Destroy(a);
  world.Step(1 / 60.f);
  EXPECT_EQ(TrafficLaneManager::Instance, nullptr);
  // A reloaded level brings its own manager.
  GameObject* c = world.CreateObject("C");
  auto* again = c->AddComponent<TrafficLaneManager>();
  EXPECT_EQ(TrafficLaneManager::Instance, again);
  world.Destroy(b);
  world.Destroy(c);
  world.Step(1 / 60.f);
  EXPECT_EQ(TrafficLaneManager::Instance, nullptr);
}

TEST(TrafficLaneManagerTest, SpawnCreatesTheCarAndItsRecords) {
  TrafficTestScene s;
  int road = s.AddRoad();
  s.AddLane(road, {0, 0, 0}, {0, 0, 100});
  // The lane starts at the origin, so the player is sqrt(20² + 250²), about 251 units, from it.
  // That is past the 100 units within which a spawn is refused, and far enough for the car to
  // start in mode 3.
  s.player->transform().SetPosition({20, 0, 250});
  s.Activate();
  s.mgr->SpawnRandomTrafficVehicle(-1, -1);
  ASSERT_EQ(s.mgr->LastSpawnRefusal(), SpawnRefusal::None);
  EXPECT_EQ(s.mgr->GetTotalAIVehicles(), 1);
  ASSERT_EQ(s.mgr->CarObjects.size(), 1u);
  TrafficLaneData& lane = s.Lane(0, 0);
  ASSERT_EQ(lane.TotalActiveAIVehicles, 1);
  const AIVehicleLaneData& rec = lane.ActiveAIVehicles[0];
  EXPECT_EQ(rec.VehicleID, 0);
  EXPECT_EQ(rec.VehicleSpeed, 1.0f);
  EXPECT_GE(rec.VehicleProgress, 0.0f);
  EXPECT_LE(rec.VehicleProgress, 1.0f);
  // Classified at the lane start: about 250 units away is mode 3, parked underground.
  EXPECT_EQ(rec.CalculationMode, 3);
  EXPECT_EQ(s.mgr->CalcMode3Count, 1);
  EXPECT_EQ(rec.TimeUntilNextDistanceCheck, 0.0f);
  VehicleTrafficData& car = s.mgr->CarObjects[0];
  ASSERT_TRUE(car.VehicleObj && car.VehicleRigidbody && car.CarHandler && car.HornAudio);
  EXPECT_TRUE(car.IsOnRoad);
  EXPECT_EQ(car.Wheels.size(), 2u);
  EXPECT_FALSE(car.VehicleRigidbody->detectCollisions);
  // The expression works out to a mass of 200.
  EXPECT_FLOAT_EQ(car.VehicleRigidbody->mass, 1200.0f * 1000.0f / 6000.0f);
  // The handler must point at the entry inside CarObjects itself, not at a copy, so that handler
  // and manager read and write the same car data.
  EXPECT_EQ(car.CarHandler->SelfVehicleData, &car);
  EXPECT_EQ(car.CarHandler->SelfRigidbody.get(), car.VehicleRigidbody.get());
  EXPECT_EQ(car.VehicleObj->transform().position(), s.mgr->DespawnCarPosition);
}

// One row of the refusal table. setup runs on a scene that is already activated, so it can break
// or extend a live map. forceRoad and forceLane go straight to SpawnRandomTrafficVehicle, where -1
// leaves the choice to the draw; an expected value of None means the car must be placed.
struct RefusalCase {
  const char* name;
  std::function<void(TrafficTestScene&)> setup;
  int forceRoad, forceLane;
  SpawnRefusal expected;
};

TEST(TrafficLaneManagerTest, SpawnRefusals) {
  const std::vector<RefusalCase> cases = {
      {"no templates", [](TrafficTestScene& s) { s.mgr->CarTemplates.clear(); }, -1, -1, SpawnRefusal::NoTemplates},
      {"map without roads", [](TrafficTestScene& s) { s.mgr->TrafficData[0] = MapTrafficData(); }, -1, -1,
       SpawnRefusal::NoRoads},
      {"road without lanes", [](TrafficTestScene& s) { s.AddRoad(); }, 1, -1, SpawnRefusal::NoLanes},
      {"intersection named by ForceRoad",
       [](TrafficTestScene& s) { s.AddLane(s.AddRoad(0), {500, 0, 0}, {500, 0, 40}); }, 1, 0,
       SpawnRefusal::Intersection},
      {"lane start 99 units from the player",
       [](TrafficTestScene& s) { s.player->transform().SetPosition({0, 0, -99}); }, 0, 0, SpawnRefusal::NearPlayer},
      {"lane start 100 units from the player",
       [](TrafficTestScene& s) { s.player->transform().SetPosition({0, 0, -100}); }, 0, 0, SpawnRefusal::None},
      {"lane full",
       [](TrafficTestScene& s) {
         // Every progress lies within the keeping distance (1/3 of this lane) of a car.
         s.AddLane(s.AddRoad(), {300, 0, 0}, {300, 0, 30});
         s.mgr->BuildTrafficNetwork();  // the lane came after the map was built
         // The keeping distance of 10 units is a third of this 30-unit lane. The car at 0.2 blocks
         // progress up to 0.53, the one at 0.5 blocks 0.17 to 0.83 and the one at 0.8 blocks from
         // 0.47 on, so no draw between 0 and 1 finds a gap.
         for (float p : {0.2f, 0.5f, 0.8f}) s.mgr->SpawnTrafficVehicleAt(1, 0, p);
       },
       1, 0, SpawnRefusal::Blocked},
      {"no active map", [](TrafficTestScene& s) { s.mgr->CachedActiveMap = -1; s.mgr->ActiveMapTrafficData = nullptr; },
       -1, -1, SpawnRefusal::NoActiveMap},
  };
  // Each row gets a fresh scene with one ordinary 200-unit lane as road 0, so a road added by
  // setup has index 1. That is the index the rows with forceRoad 1 rely on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TrafficTestScene s;
    s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 200});
    s.Activate();
    c.setup(s);
    // Counted after setup, because the "lane full" row places cars of its own.
    int before = s.mgr->GetTotalAIVehicles();
    // Random draws differ per attempt; a refusal must hold for all of them.
    for (int attempt = 0; attempt < 20; ++attempt) {
      s.mgr->SpawnRandomTrafficVehicle(c.forceRoad, c.forceLane);
      EXPECT_EQ(s.mgr->LastSpawnRefusal(), c.expected) << attempt;
      // A successful row stops at its first car: the check after the loop expects exactly one more
      // than before, and a further attempt could add another or be refused.
      if (c.expected == SpawnRefusal::None) break;
    }
    // A refused attempt must leave nothing behind, neither in the count nor as an entry in
    // CarObjects.
    EXPECT_EQ(s.mgr->GetTotalAIVehicles(), before + (c.expected == SpawnRefusal::None ? 1 : 0));
    EXPECT_EQ(s.mgr->CarObjects.size(), static_cast<size_t>(s.mgr->GetTotalAIVehicles()));
  }
}

// A template without VehicleRefData is reported once when the network is built and never
// spawned; the good templates still are, and no lane record is left without its car.
TEST(TrafficLaneManagerTest, TemplateWithoutPartsIsReportedOnceAndNeverSpawned) {
  TrafficTestScene s;
  Result<ObjectTemplate*> made = s.world.templates().AddFromJson("Bare", R"({"name": "Bare"})");
  ASSERT_TRUE(made.ok()) << made.error();
  ObjectTemplate* bare = made.value();
  VehicleTrafficData bad;
  bad.VehicleObj = bare->root;
  // Added before Activate, since the faulty template is reported while the network is built. It
  // follows the scene's own template, which gives it the index 1 named in the expected message.
  s.mgr->CarTemplates.push_back(bad);
  for (int r = 0; r < 6; ++r) s.AddLane(s.AddRoad(), {r * 10.0f, 0, 0}, {r * 10.0f, 0, 400});
  s.Activate();
  EXPECT_EQ(Log::Count(LogLevel::Error), 1);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "car template 1 ('Bare') has no VehicleRefData"));
  int badDraws = 0;
  // Template, lane and position are drawn at random, so the test asks for at least one bad draw
  // and at least one placed car in 60 tries instead of exact numbers. Refusals for other reasons
  // may occur and are not counted.
  for (int i = 0; i < 60; ++i) {
    s.mgr->SpawnRandomTrafficVehicle(-1, -1);
    badDraws += s.mgr->LastSpawnRefusal() == SpawnRefusal::BadTemplate ? 1 : 0;
  }
  EXPECT_GT(badDraws, 0);
  EXPECT_GT(s.mgr->GetTotalAIVehicles(), 0);
  // Still the single error from the build: drawing the bad template again and again is refused
  // without another error message.
  EXPECT_EQ(Log::Count(LogLevel::Error), 1);
  // The cars are counted a second time from the lanes. A record added before the template was
  // refused would make this sum larger than the number of cars.
  int records = 0;
  for (int r = 0; r < 6; ++r) records += s.Lane(r, 0).TotalActiveAIVehicles;
  EXPECT_EQ(records, s.mgr->GetTotalAIVehicles());
  EXPECT_EQ(s.mgr->CarObjects.size(), static_cast<size_t>(records));
}

TEST(TrafficLaneManagerTest, SpawnKeepsDistanceOnBothSides) {
  TrafficTestScene s;
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 1000});
  s.Activate();
  // A first car in the middle of the lane gives the later draws a neighbour to respect both ahead
  // and behind.
  s.mgr->SpawnTrafficVehicleAt(0, 0, 0.5f);
  for (int i = 0; i < 300; ++i) s.mgr->SpawnRandomTrafficVehicle(0, 0);
  // Every car placed keeps 10 units (0.01 of this lane) from every other.
  auto& recs = s.Lane(0, 0).ActiveAIVehicles;
  ASSERT_GT(recs.size(), 10u);
  // All pairs are compared, so the check does not depend on the order in which the lane holds its
  // records. The 1e-6 allows for float rounding at exactly the keeping distance.
  for (size_t a = 0; a < recs.size(); ++a)
    for (size_t b = a + 1; b < recs.size(); ++b)
      EXPECT_GE(std::fabs(recs[a].VehicleProgress - recs[b].VehicleProgress), 0.01f - 1e-6f);
}

// The target of 30 cannot be met: with 10 units between cars the 60-unit lane holds at most 7, and
// the other road is an intersection, which refuses spawns. All 300 attempts are therefore used up,
// and both reasons must appear in one summary warning instead of one warning per refusal.
TEST(TrafficLaneManagerTest, SpawnUntilCountsRefusalsOnce) {
  TrafficTestScene s;
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 60});
  s.AddLane(s.AddRoad(0), {0, 0, 60}, {0, 0, 80});
  s.Activate();
  int placed = s.mgr->SpawnTrafficUntil(30, 300);
  EXPECT_EQ(placed, s.mgr->GetTotalAIVehicles());
  EXPECT_LT(placed, 30);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 1);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "intersection road"));
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "lane blocked"));
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "after 300 attempts"));
}

// The same transform may be added more than once and is then counted each time, but one removal
// drops all of its entries: three become one here, not two. The cached count is kept beside the
// list, so every change has to update both.
TEST(TrafficLaneManagerTest, MonitoredTransformsKeepTheirCount) {
  TrafficTestScene s;
  GameObject* other = s.world.CreateObject("Other");
  s.mgr->AddMonitoredTransform(s.player);
  s.mgr->AddMonitoredTransform(other);
  s.mgr->AddMonitoredTransform(s.player);
  EXPECT_EQ(s.mgr->CachedTrafficMonitoredTransformCount, 3);
  s.mgr->RemoveMonitoredTransform(s.player);
  EXPECT_EQ(s.mgr->CachedTrafficMonitoredTransformCount, 1);
  ASSERT_EQ(s.mgr->TrafficMonitoredTransforms.size(), 1u);
  EXPECT_EQ(s.mgr->TrafficMonitoredTransforms[0].get(), other);
  s.mgr->ClearMonitoredTransforms();
  EXPECT_EQ(s.mgr->CachedTrafficMonitoredTransformCount, 0);
  EXPECT_TRUE(s.mgr->TrafficMonitoredTransforms.empty());
}

TEST(TrafficLaneManagerTest, SparksAreUsedInTurn) {
  World world;
  ASSERT_EQ(world.templates()
                .AddFromJson("Spark", R"({"name": "Spark", "components": [{"type": "ParticleSystem", "fields": {"loop": false}}]})")
                .error(),
            "");
  // The "Spark" template has to be registered before this load, because HitParticle refers to it
  // by name and the pool of five is already filled when the load returns.
  auto r = world.LoadSceneJson("S", R"({"objects": [{"name": "Traffic", "components": [
      {"type": "TrafficLaneManager", "fields": {"HitParticle": "Spark"}}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* mgr = world.FindComponent<TrafficLaneManager>();
  ASSERT_EQ(mgr->SparkPool.size(), 5u);
  for (auto& spark : mgr->SparkPool) EXPECT_FALSE(spark.Particle->isPlaying());
  std::vector<int> ids;
  // Six activations on a pool of five: SparkID is noted before each call, runs from 0 to 4 and
  // wraps to 0. The sixth call moves spark 0 from x = 0 to x = 5, while spark 4 stays at x = 4.
  for (int i = 0; i < 6; ++i) {
    ids.push_back(mgr->SparkID);
    mgr->ActivateSparkAt({static_cast<float>(i), 0, 0});
  }
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 4, 0}));
  EXPECT_EQ(mgr->SparkID, 1);
  EXPECT_EQ(mgr->SparkPool[0].Obj->transform().position(), (Vec3{5, 0, 0}));
  EXPECT_EQ(mgr->SparkPool[4].Obj->transform().position(), (Vec3{4, 0, 0}));
  // No step runs in this test, so even the earliest non-looping spark has had no time to finish.
  for (auto& spark : mgr->SparkPool) EXPECT_TRUE(spark.Particle->isPlaying());
}

TEST(TrafficLaneManagerTest, LoopsIdleWithoutMonitoredTransformOrMap) {
  for (bool withMap : {false, true}) {
    TrafficTestScene s;
    s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 100});
    // The map is activated directly and no transform is added here, so the first pass has a map
    // but nothing monitored. The second pass then adds the player and takes the map away, which
    // tests the other condition alone.
    s.mgr->SetActiveMap(0);
    int id = s.mgr->SpawnTrafficVehicleAt(0, 0, 0.1f);
    ASSERT_EQ(id, 0);
    if (withMap) {
      // A monitored transform but no active map.
      s.mgr->AddMonitoredTransform(s.player);
      s.mgr->CachedActiveMap = -1;
    }
    s.Steps(30);
    // Compared exactly, since an idle loop must not touch the record. At the cruising 15 units per
    // second, half a second would have taken the car 7.5 units, from 0.1 to 0.175.
    EXPECT_EQ(s.Lane(0, 0).ActiveAIVehicles[0].VehicleProgress, 0.1f);
  }
}

TEST(TrafficLaneManagerTest, ClosingRoadsAndIntersections) {
  TrafficTestScene s;
  // Roads get the indices 0 to 3 with intersection ids -1, 3, 3 and 4. CloseIntersection goes by
  // id and so closes both roads 1 and 2, while CloseRoad takes the road index.
  for (int id : {-1, 3, 3, 4}) s.AddLane(s.AddRoad(id), {0, 0, 0}, {0, 0, 10});
  s.Activate();
  auto& roads = s.mgr->TrafficData[0].RoadData;
  s.mgr->CloseIntersection(3);
  EXPECT_FALSE(roads[0].RoadClosed);
  EXPECT_TRUE(roads[1].RoadClosed);
  EXPECT_TRUE(roads[2].RoadClosed);
  EXPECT_FALSE(roads[3].RoadClosed);
  s.mgr->CloseRoad(0);
  EXPECT_TRUE(roads[0].RoadClosed);
  // Activating a map, even the same one, opens every road again.
  s.mgr->SetActiveMap(0);
  for (auto& r : roads) EXPECT_FALSE(r.RoadClosed);
}

TEST(TrafficLaneManagerTest, DespawnRemovesTrafficOverFrames) {
  TrafficTestScene s;
  for (int i = 0; i < 3; ++i) s.AddLane(s.AddRoad(), {i * 20.0f, 0, 0}, {i * 20.0f, 0, 300});
  s.player->transform().SetPosition({20, 0, 150});
  s.Activate();
  // Cars are dealt to the three lanes in turn, each round 0.07 further on. That is 21 units on a
  // 300-unit lane, clear of the keeping distance, and the last round, 40 / 3 = 13, still fits at
  // 0.91. The returned ids must run from 0 without a gap.
  for (int i = 0; i < 41; ++i) ASSERT_EQ(s.mgr->SpawnTrafficVehicleAt(i % 3, 0, (i / 3) * 0.07f), i);
  s.Steps(2);
  // Separate references are kept because the manager drops its own entries later. A reference
  // turns false once its object is destroyed, which is what alive() counts.
  std::vector<Ref<GameObject>> cars;
  for (auto& c : s.mgr->CarObjects) cars.push_back(c.VehicleObj);
  auto alive = [&] {
    int n = 0;
    for (auto& c : cars) n += c ? 1 : 0;
    return n;
  };
  ASSERT_EQ(alive(), 41);
  // The count falls to 0 at once, while the objects are destroyed over the following frames. Until
  // that is finished the manager reports that it is despawning and refuses new cars.
  s.mgr->DespawnAllTraffic();
  EXPECT_EQ(s.mgr->GetTotalAIVehicles(), 0);
  EXPECT_TRUE(s.mgr->IsDespawning());
  s.mgr->SpawnRandomTrafficVehicle(-1, -1);
  EXPECT_EQ(s.mgr->LastSpawnRefusal(), SpawnRefusal::Despawning);
  std::vector<int> aliveAfterFrame;
  std::vector<size_t> recordsAfterFrame;
  for (int f = 0; f < 5; ++f) {
    s.world.Step(1 / 60.f);
    aliveAfterFrame.push_back(alive());
    recordsAfterFrame.push_back(s.mgr->CarObjects.size());
  }
  // The first frame removes one car and the next two remove twenty each: 41, 40, 20, 0. With 41
  // cars the last batch is exactly full.
  EXPECT_EQ(aliveAfterFrame, (std::vector<int>{40, 20, 0, 0, 0}));
  // The entries of CarObjects outlive the cars by a frame: all 41 remain until the last object is
  // gone and are cleared together in the fourth frame.
  EXPECT_EQ(recordsAfterFrame, (std::vector<size_t>{41, 41, 41, 0, 0}));
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(s.Lane(r, 0).TotalActiveAIVehicles, 0);
    EXPECT_TRUE(s.Lane(r, 0).ActiveAIVehicles.empty());
  }
  EXPECT_EQ(s.mgr->CalcMode0Count + s.mgr->CalcMode1Count + s.mgr->CalcMode2Count + s.mgr->CalcMode3Count, 0);
  EXPECT_FALSE(s.mgr->IsDespawning());
  // Traffic starts again from car 0.
  EXPECT_EQ(s.mgr->SpawnTrafficVehicleAt(0, 0, 0.5f), 0);
}

// The car count follows the cars: a write asks for cars instead of overwriting the count that
// the loops and the next VehicleID depend on.
TEST(TrafficLaneManagerTest, WritingTheCarCountAsksForCarsAndNeverDesynchronisesIt) {
  TrafficTestScene s;
  for (int i = 0; i < 4; ++i) s.AddLane(s.AddRoad(), {i * 20.0f, 0, 0}, {i * 20.0f, 0, 600});
  // About 300 units from each lane start, so no draw is refused for being near the player.
  s.player->transform().SetPosition({30, 0, -300});
  s.Activate();
  auto records = [&] {
    int n = 0;
    for (int r = 0; r < 4; ++r) n += s.Lane(r, 0).TotalActiveAIVehicles;
    return n;
  };
  // The return value is the number of cars that exist after the call, not the number added: 6
  // here, 6 again when 2 are asked for, and 0 when removal starts.
  EXPECT_EQ(s.mgr->SetTotalAIVehicles(6), 6);
  EXPECT_EQ(s.mgr->GetTotalAIVehicles(), 6);
  EXPECT_EQ(s.mgr->CarObjects.size(), 6u);
  EXPECT_EQ(records(), 6);
  // Fewer than exist: refused, the count stays the number of cars.
  EXPECT_EQ(s.mgr->SetTotalAIVehicles(2), 6);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "2 cars asked for, but 6 exist"));
  s.Steps(3);
  EXPECT_EQ(s.mgr->CarObjects.size(), 6u);
  // The next car gets the next id, not one of an existing car.
  EXPECT_EQ(s.mgr->SpawnTrafficVehicleAt(3, 0, 0.9f), 6);
  EXPECT_EQ(s.mgr->GetTotalAIVehicles(), 7);
  // 0 removes all traffic over frames, as DespawnAllTraffic does.
  EXPECT_EQ(s.mgr->SetTotalAIVehicles(0), 0);
  EXPECT_TRUE(s.mgr->IsDespawning());
  // Three steps are just enough for seven cars: one goes in the first frame, six in the second,
  // and the entries are cleared in the third.
  s.Steps(3);
  EXPECT_TRUE(s.mgr->CarObjects.empty());
  EXPECT_EQ(records(), 0);
}

TEST(TrafficLaneManagerTest, FillLanesPlacesCarsApartAndAwayFromThePlayer) {
  TrafficTestScene s;
  s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 200});
  s.AddLane(s.AddRoad(), {200, 0, 0}, {200, 0, 200});
  s.AddLane(s.AddRoad(3), {400, 0, 0}, {400, 0, 200});  // an intersection: never filled
  s.player->transform().SetPosition({0, 0, -50});     // within 100 of lane 0's start
  s.Activate();
  // Placed before filling, so FillLanesUntil has to keep its distance from a car that was already
  // there as well as from those it adds.
  s.mgr->SpawnTrafficVehicleAt(1, 0, 0.5f);
  // Returns the number of cars added, not the total, hence placed + 1 below. The target of 100 is
  // out of reach: gaps above 10 units leave room for at most 20 cars on a 200-unit lane, so this
  // call fills the lane instead of stopping at a count.
  const int placed = s.mgr->FillLanesUntil(100);
  EXPECT_EQ(s.Lane(0, 0).TotalActiveAIVehicles, 0);
  EXPECT_EQ(s.Lane(2, 0).TotalActiveAIVehicles, 0);
  auto& recs = s.Lane(1, 0).ActiveAIVehicles;
  EXPECT_EQ(static_cast<int>(recs.size()), placed + 1);
  EXPECT_GT(placed, 10);
  for (size_t a = 0; a < recs.size(); ++a)
    for (size_t b = a + 1; b < recs.size(); ++b)
      EXPECT_GT(std::fabs(recs[a].VehicleProgress - recs[b].VehicleProgress), 10.0f / 200.0f);
  // Asked for fewer than are there: nothing more.
  EXPECT_EQ(s.mgr->FillLanesUntil(5), 0);
  EXPECT_EQ(s.mgr->GetTotalAIVehicles(), placed + 1);
}

// Which loop moves the cars and which one places them, for the four update-mode choices:
// the hooks are called one at a time so each loop's share shows.
TEST(TrafficLaneManagerTest, LoopsMoveAndPlaceByTheirUpdateModes) {
  // movement chooses the loop that writes the car's transform, calculations the loop that advances
  // its progress. In the mixed rows one hook moves the record without touching the car, and the
  // other places the car without advancing it.
  struct Case {
    UpdateModes movement, calculations;
  };
  const Case cases[] = {{UpdateModes::EveryFrame, UpdateModes::EveryFrame},
                        {UpdateModes::EveryPhysicsStep, UpdateModes::EveryFrame},
                        {UpdateModes::EveryFrame, UpdateModes::EveryPhysicsStep},
                        {UpdateModes::EveryPhysicsStep, UpdateModes::EveryPhysicsStep}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "movement " << static_cast<int>(c.movement) << " calculations "
                                    << static_cast<int>(c.calculations));
    TrafficTestScene s;
    s.mgr->UpdateMovementOn = c.movement;
    s.mgr->UpdateCalculationsOn = c.calculations;
    s.AddLane(s.AddRoad(), {0, 0, 0}, {0, 0, 300});
    s.player->transform().SetPosition({10, 0, 60});
    s.Activate();
    s.mgr->SpawnTrafficVehicleAt(0, 0, 0.2f);
    s.Steps(3);  // classified, moving, frame time set
    AIVehicleLaneData& rec = s.Lane(0, 0).ActiveAIVehicles[0];
    GameObject* obj = s.mgr->CarObjects[0].VehicleObj.get();
    const Vec3 away{0, 50, 0};
    for (bool physics : {false, true}) {
      SCOPED_TRACE(physics ? "physics step" : "frame");
      float before = rec.VehicleProgress;
      // Lifting the car off the lane makes placement visible: the loop that places it brings it
      // back to LastTargetPosition, and the other leaves it at y = 50.
      obj->transform().SetPosition(away);
      // Marker values the frame loop has to overwrite with 0 rays and a budget of 1; the physics
      // loop must leave both as they are.
      s.mgr->RaycastsThisFrame = 7;
      s.mgr->MaxRaycastsPerFrame = 0;
      // The hooks are called directly because a world step could run both loops and hide which one
      // did the work.
      if (physics) s.mgr->OnPhysicsStep();
      else s.mgr->OnFrame();
      UpdateModes mine = physics ? UpdateModes::EveryPhysicsStep : UpdateModes::EveryFrame;
      EXPECT_EQ(rec.VehicleProgress > before, c.calculations == mine);
      EXPECT_EQ(obj->transform().position() == s.mgr->CarObjects[0].LastTargetPosition, c.movement == mine);
      if (c.movement != mine) {
        EXPECT_EQ(obj->transform().position(), away);
      }
      // Only the frame loop resets the ray count and works out the budget, whatever the modes.
      EXPECT_EQ(s.mgr->RaycastsThisFrame, physics ? 7 : 0);
      // The budget is two fifths of the cars in modes 0 to 2, rounded up: one car gives 0.4, hence
      // 1.
      EXPECT_EQ(s.mgr->MaxRaycastsPerFrame, physics ? 0 : 1);
    }
  }
}

TEST(TrafficLaneManagerTest, PhysicsLoopSkipsDestroyedCarsAndStopsAtACarWithoutBody) {
  TrafficTestScene s;
  s.mgr->UpdateMovementOn = UpdateModes::EveryPhysicsStep;
  for (int r = 0; r < 3; ++r) s.AddLane(s.AddRoad(), {r * 8.0f, 0, 0}, {r * 8.0f, 0, 300});
  // The cars stand at z = 60, between 14 and 30 units from the player, so none is parked as a far
  // car and a missing placement can be put down to the loop.
  s.player->transform().SetPosition({30, 0, 60});
  s.Activate();
  for (int r = 0; r < 3; ++r) s.mgr->SpawnTrafficVehicleAt(r, 0, 0.2f);
  s.Steps(3);
  auto& cars = s.mgr->CarObjects;
  cars[0].CarHandler->IsDestroyed = true;
  // Held here so the same body can be given back below, showing that the missing body alone
  // stopped the loop.
  Ref<RigidBody> body = cars[1].VehicleRigidbody;
  cars[1].VehicleRigidbody = nullptr;
  const Vec3 away{0, 50, 0};
  for (auto& car : cars) car.VehicleObj->transform().SetPosition(away);
  s.mgr->OnPhysicsStep();
  // Car 0 is destroyed: not placed by the physics loop; car 1 has no body: the loop ends
  // there, so car 2 on the next road is not placed either.
  for (auto& car : cars) EXPECT_EQ(car.VehicleObj->transform().position(), away);
  cars[1].VehicleRigidbody = body;
  // With the body back, the loop gets past car 1 and places car 2, while car 0 is still skipped
  // for being destroyed.
  s.mgr->OnPhysicsStep();
  EXPECT_EQ(cars[0].VehicleObj->transform().position(), away);
  EXPECT_EQ(cars[2].VehicleObj->transform().position(), cars[2].LastTargetPosition);
  // The frame loop still places a destroyed car that is on its lane.
  s.mgr->UpdateMovementOn = UpdateModes::EveryFrame;
  s.mgr->OnFrame();
  EXPECT_EQ(cars[0].VehicleObj->transform().position(), cars[0].LastTargetPosition);
}

TEST(TrafficLaneManagerTest, ShortRoadOptimizationEndsTheRoadAtTheFirstFarCar) {
  for (bool shortRoads : {false, true}) {
    SCOPED_TRACE(shortRoads);
    TrafficTestScene s;
    s.mgr->ShortRoadOptimization = shortRoads;
    int road = s.AddRoad();
    // The order of the lanes matters: the far car has to be met first. It stands at z = 100, 850
    // units from the player, while the second lane runs the other way and puts its car at z = 950,
    // 15 units away.
    s.AddLane(road, {0, 0, 0}, {0, 0, 1000});   // its car far away
    s.AddLane(road, {5, 0, 1000}, {5, 0, 0});  // its car near the player
    s.player->transform().SetPosition({20, 0, 950});
    s.Activate();
    s.mgr->SpawnTrafficVehicleAt(0, 0, 0.1f);
    s.mgr->SpawnTrafficVehicleAt(0, 1, 0.05f);
    s.Steps(3);
    ASSERT_EQ(s.Lane(0, 0).ActiveAIVehicles[0].CalculationMode, 3);
    ASSERT_LT(s.Lane(0, 1).ActiveAIVehicles[0].CalculationMode, 2);
    GameObject* nearCar = s.mgr->CarObjects[1].VehicleObj.get();
    nearCar->transform().SetPosition({0, 50, 0});
    s.mgr->OnFrame();
    // With the option on, the far car on the first lane ends the work on this road, so the near
    // car on the second lane stays where it was lifted to. With it off, both lanes are handled and
    // the near car returns to its lane.
    EXPECT_EQ(nearCar->transform().position() == s.mgr->CarObjects[1].LastTargetPosition, !shortRoads);
  }
}

}  // namespace
}  // namespace kerb::test
