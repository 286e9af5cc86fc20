// The generated city of the car level (content/templates/TrafficCity.json): its lane network
// builds without a message and is closed (every lane leads on, every link joins end to start,
// every lane lies on the "Road" surface), and two minutes of traffic around the lot keep every
// car on the road, two cars on one lane never closer than the keeping distance; and the shipped
// level run headless ends with its 30 cars and no error.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "engine/base/Json.h"
#include "engine/physics/PhysicsWorld.h"
#include "game/traffic/AICarHandler.h"
#include "game/traffic/LaneBezierHandler.h"
#include "game/traffic/TrafficLaneManager.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"

namespace kerb::test {
namespace {

struct CityScene {
  World world;
  TrafficLaneManager* mgr = nullptr;
  GameObject* player = nullptr;
  LayerMask road = 0;

  CityScene() {
    Log::Clear();
    auto r = world.LoadSceneJson("City", R"({
      "layers": {"Road": 8, "Player": 9, "Traffic": 10},
      "objects": [{"name": "TrafficCity", "template": "TrafficCity"},
                  {"name": "Player", "tag": "Player", "position": [0, 0.5, -20]}]})");
    EXPECT_TRUE(r.ok()) << r.error();
    mgr = TrafficLaneManager::Instance;
    player = world.Find("Player");
    road = world.layers().Mask({"Road"});
  }

  bool OnRoad(Vec3 p) {
    RaycastHit hit;
    return world.Module<PhysicsWorld>().Raycast(p + Vec3{0, 5, 0}, Vec3::Down(), hit, {.maxDistance = 10.0f, .mask = road});
  }
};

TEST(TrafficCityTest, NetworkIsClosedAndLiesOnTheRoad) {
  CityScene s;
  ASSERT_TRUE(s.mgr);
  s.mgr->SetActiveMap(0);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0);
  MapTrafficData& map = s.mgr->TrafficData[0];
  ASSERT_GT(map.RoadCount, 20);
  int intersections = 0, turns = 0, lanes = 0;
  for (int r = 0; r < map.RoadCount; ++r) {
    TrafficRoadData& road = map.RoadData[static_cast<size_t>(r)];
    ASSERT_GT(road.LaneCount, 0) << r;
    intersections += road.IntersectionID >= 0 ? 1 : 0;
    for (TrafficLaneData& lane : road.Lanes) {
      ++lanes;
      SCOPED_TRACE(lane.StartLane ? lane.StartLane->name() : "?");
      ASSERT_TRUE(lane.Bezier);
      EXPECT_EQ(lane.RoadID, r);
      EXPECT_EQ(lane.WaitForClearIntersection, road.IntersectionID >= 0);
      EXPECT_GE(lane.JointLaneCount, 1);  // no dead ends: cars keep circulating
      turns += lane.Bezier->ControlPointCount() > 0 ? 1 : 0;
      for (float t = 0.0f; t <= 1.0f; t += 0.125f) EXPECT_TRUE(s.OnRoad(lane.Bezier->GetPosition(t, true))) << t;
      for (const JointLaneData& j : lane.JointLanes) {
        TrafficLaneData& next = s.mgr->GetLane(j);
        EXPECT_LT((next.Bezier->GetPosition(0.0f, true) - lane.Bezier->GetPosition(1.0f, true)).Length(), 0.01f);
        // Ordinary roads lead into intersections and back, never road to road.
        EXPECT_NE(map.RoadData[static_cast<size_t>(j.RoadID)].IntersectionID >= 0, road.IntersectionID >= 0);
      }
    }
  }
  EXPECT_EQ(intersections, 16);
  EXPECT_GT(turns, 40);
  EXPECT_EQ(lanes, 152);
}

TEST(TrafficCityTest, TwoMinutesOfTrafficStayOnTheRoadWithoutOverlaps) {
  CityScene s;
  ASSERT_TRUE(s.mgr);
  s.mgr->SetActiveMap(0);
  s.mgr->AddMonitoredTransform(s.player);
  EXPECT_EQ(s.mgr->SpawnTrafficUntil(30, 300), 30);
  const float dt = 1.0f / 60.0f;
  std::set<std::pair<int, const TrafficLaneData*>> lanesVisited;  // (car, lane)
  int checks = 0;
  for (int frame = 0; frame < 60 * 120; ++frame) {
    // The player walks from the lot to the inner ring road and back, so cars near it get
    // full detail, honk and wait.
    float phase = std::fmod(static_cast<float>(frame) * dt, 40.0f);
    float z = phase < 20.0f ? -20.0f - phase * 5.0f : -120.0f + (phase - 20.0f) * 5.0f;
    s.player->transform().SetPosition({30.0f, 0.5f, z});
    s.world.Step(dt);
    if (frame % 10) continue;
    ++checks;
    int records = 0;
    MapTrafficData& map = s.mgr->TrafficData[0];
    for (TrafficRoadData& road : map.RoadData)
      for (TrafficLaneData& lane : road.Lanes) {
        ASSERT_EQ(lane.TotalActiveAIVehicles, static_cast<int>(lane.ActiveAIVehicles.size()));
        records += lane.TotalActiveAIVehicles;
        float L = lane.Bezier->GetLength(10, false);
        for (size_t a = 0; a < lane.ActiveAIVehicles.size(); ++a) {
          const AIVehicleLaneData& ra = lane.ActiveAIVehicles[a];
          lanesVisited.insert({ra.VehicleID, &lane});
          ASSERT_TRUE(s.OnRoad(lane.Bezier->GetPosition(ra.VehicleProgress, true))) << frame;
          const VehicleTrafficData& car = s.mgr->CarObjects[static_cast<size_t>(ra.VehicleID)];
          ASSERT_TRUE(car.IsOnRoad);
          if (ra.CalculationMode <= 2) {
            ASSERT_TRUE(s.OnRoad(car.VehicleObj->transform().position())) << frame;
          }
          for (size_t b = a + 1; b < lane.ActiveAIVehicles.size(); ++b) {
            float gap = std::fabs(ra.VehicleProgress - lane.ActiveAIVehicles[b].VehicleProgress) * L;
            // The keeping distance, less at most a step's worth of driving.
            ASSERT_GT(gap, s.mgr->DistanceBetweenVehicles - 0.5f) << "frame " << frame << " lane " << lane.StartLane->name();
          }
        }
      }
    ASSERT_EQ(records, 30) << frame;
  }
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
  EXPECT_GT(checks, 700);
  // The cars really drove around: on average several lanes each.
  EXPECT_GT(static_cast<int>(lanesVisited.size()), 30 * 6);
  EXPECT_EQ(s.world.FindComponents<AICarHandler>().size(), 30u);
}

// The same city, seed and frames give the same traffic, car for car.
TEST(TrafficCityTest, TrafficIsDeterministic) {
  auto run = [](std::vector<float>& out) {
    CityScene s;
    s.mgr->SetActiveMap(0);
    s.mgr->AddMonitoredTransform(s.player);
    s.mgr->SpawnTrafficUntil(30, 300);
    for (int f = 0; f < 600; ++f) s.world.Step(1.0f / 60.0f);
    for (const VehicleTrafficData& car : s.mgr->CarObjects) {
      Vec3 p = car.VehicleObj->transform().position();
      out.insert(out.end(), {p.x, p.y, p.z, car.Speed});
    }
  };
  std::vector<float> a, b;
  run(a);
  run(b);
  ASSERT_EQ(a.size(), 30u * 4);
  EXPECT_EQ(a, b);
}

// The shipped level seen from outside: two minutes of "MainLevel" on an empty store end with
// the 30 traffic cars alive and not one error line.
TEST(TrafficCityTest, MainLevelRunKeepsThirtyCarsWithoutErrors) {
  const TempDir dir("traffic-city");
  const ProcessOutput run =
      RunKerbside("run --scene MainLevel --seconds 120 --report - --data-dir " + dir.quoted(), Capture::OutputOnly);
  const std::string& out = run.text;
  ASSERT_EQ(run.status, 0) << out.substr(0, 400);
  Json report = Json::parse(out, nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << out.substr(0, 400);
  EXPECT_EQ(report["components"].value("AICarHandler", 0), 30);
  EXPECT_EQ(report["components"].value("TrafficLaneManager", 0), 1);
  for (const Json& line : report["log"]) EXPECT_NE(line.value("level", ""), "error") << line.dump();
  EXPECT_NEAR(report.value("time", 0.0), 120.0, 0.01);
}

}  // namespace
}  // namespace kerb::test
