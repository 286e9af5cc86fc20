// The traffic records' constructors and the counts kept in step with their lists.
#include <gtest/gtest.h>

#include "TrafficTestScene.h"
#include "engine/base/Json.h"
#include "engine/graphics/ParticleSystem.h"

namespace kerb::test {
namespace {

TEST(TrafficRecordsTest, ConstructorsSetTheirFields) {
  JointLaneData j(3, 1);
  EXPECT_EQ(j.RoadID, 3);
  EXPECT_EQ(j.LaneID, 1);
  AIVehicleLaneData a(7, 0.25f, 1.0f, 4);
  EXPECT_EQ(a.VehicleID, 7);
  EXPECT_EQ(a.VehicleProgress, 0.25f);
  EXPECT_EQ(a.VehicleSpeed, 1.0f);
  EXPECT_EQ(a.CalculationMode, 4);
  EXPECT_EQ(a.LastBlockageReason, BlockageType::None);
  EXPECT_EQ(a.TimeUntilNextProgressCheck, 0.0f);
  EXPECT_EQ(a.TimeUntilNextDistanceCheck, 0.0f);
  EXPECT_EQ(a.TimeUntilHornCanBeUsedAgain, 0.0f);
  TrafficRoadData r;
  EXPECT_EQ(r.IntersectionID, -1);
  EXPECT_FALSE(r.RoadClosed);
  EXPECT_EQ(r.LaneCount, 0);
  MapTrafficData m;
  EXPECT_EQ(m.RoadCount, 0);
  VehicleTrafficData v(nullptr, {}, nullptr, nullptr, nullptr);
  EXPECT_TRUE(v.IsOnRoad);
  EXPECT_FALSE(VehicleTrafficData().IsOnRoad);
  EXPECT_EQ(v.RaycastUpVector, Vec3{});
}

TEST(TrafficRecordsTest, EnumerationValuesAreStable) {
  EXPECT_EQ(static_cast<int>(ActionWhenHit::SmartAIDynamicallyRejoin), 2);
  EXPECT_EQ(static_cast<int>(ActionWhenFar::DisableCarObject), 1);
  EXPECT_EQ(static_cast<int>(UpdateModes::EveryPhysicsStep), 1);
  EXPECT_EQ(static_cast<int>(BlockageType::Player), 0);
  EXPECT_EQ(static_cast<int>(BlockageType::PlayerSiren), 2);
  EXPECT_EQ(static_cast<int>(BlockageType::None), 3);
}

TEST(TrafficRecordsTest, CountsFollowTheirLists) {
  MapTrafficData m;
  TrafficRoadData& road = m.AddRoad(TrafficRoadData());
  TrafficLaneData& lane = road.AddLane(TrafficLaneData());
  lane.AddJointLane({0, 0});
  lane.AddVehicle(AIVehicleLaneData(0, 0.1f, 1, 4));
  lane.AddVehicle(AIVehicleLaneData(1, 0.5f, 1, 4));
  lane.AddVehicle(AIVehicleLaneData(2, 0.9f, 1, 4));
  EXPECT_EQ(m.RoadCount, 1);
  EXPECT_EQ(road.LaneCount, 1);
  EXPECT_EQ(lane.JointLaneCount, 1);
  EXPECT_EQ(lane.TotalActiveAIVehicles, 3);
  lane.RemoveVehicleAt(1);
  EXPECT_EQ(lane.TotalActiveAIVehicles, 2);
  EXPECT_EQ(lane.ActiveAIVehicles[1].VehicleID, 2);
  lane.TotalInactiveAIVehicles = 5;
  lane.ClearVehicles();
  EXPECT_EQ(lane.TotalActiveAIVehicles, 0);
  EXPECT_EQ(lane.TotalInactiveAIVehicles, 0);
  EXPECT_TRUE(lane.ActiveAIVehicles.empty());
}

TEST(TrafficRecordsTest, SparkStartsSilent) {
  World world;
  GameObject* spark = world.CreateObject("Spark");
  auto* ps = spark->AddComponent<ParticleSystem>();
  ps->Play();
  ASSERT_TRUE(ps->isPlaying());
  SparkData data(spark);
  EXPECT_EQ(data.Particle.get(), ps);
  EXPECT_FALSE(ps->isPlaying());
}

TEST(TrafficRecordsTest, MapsReadFromSceneData) {
  World world;
  Log::Clear();
  std::string err;
  ASSERT_TRUE(world.templates().AddFromJson("TestCar", kTestCarJson, err)) << err;
  auto result = world.LoadSceneJson("T", R"({"objects": [
    {"name": "Roads", "children": [{"name": "A"}, {"name": "B"}]},
    {"name": "Traffic", "components": [{"type": "TrafficLaneManager", "fields": {
      "TrafficData": [{"RoadData": [{"RoadObj": "Roads/A"}, {"RoadObj": "Roads/B", "IntersectionID": 2}]}],
      "CarTemplates": [{"VehicleObj": "TestCar", "FleeWhenHitChance": 0.5}],
      "DistanceBetweenVehicles": 12, "TrafficActionWhenFar": "DisableCarObject"}}]}]})");
  ASSERT_TRUE(result.ok) << result.error;
  auto* mgr = world.FindComponent<TrafficLaneManager>();
  ASSERT_TRUE(mgr);
  ASSERT_EQ(mgr->TrafficData.size(), 1u);
  EXPECT_EQ(mgr->TrafficData[0].RoadCount, 2);
  EXPECT_EQ(mgr->TrafficData[0].RoadData[1].IntersectionID, 2);
  EXPECT_EQ(mgr->TrafficData[0].RoadData[0].IntersectionID, -1);
  EXPECT_EQ(mgr->TrafficData[0].RoadData[1].RoadObj->name(), "B");
  ASSERT_EQ(mgr->CarTemplates.size(), 1u);
  EXPECT_EQ(mgr->CarTemplates[0].VehicleObj->name(), "TestCar");
  EXPECT_FLOAT_EQ(mgr->CarTemplates[0].FleeWhenHitChance, 0.5f);
  EXPECT_EQ(mgr->TrafficActionWhenFar, ActionWhenFar::DisableCarObject);

  struct Bad {
    const char* json;
    const char* message;
  };
  const std::vector<Bad> bad = {
      {R"([{"RoadData": [{"RoadObj": "Nowhere"}]}])", "no object at path 'Nowhere'"},
      {R"([{"RoadData": [{"Lanes": 3}]}])", "unknown key 'Lanes'"},
      {R"([{"RoadData": 4}])", "expected an array"},
  };
  for (const auto& b : bad) {
    auto r = world.LoadSceneJson("Bad", std::string(R"({"objects": [{"name": "Traffic", "components": [{"type": "TrafficLaneManager", "fields": {"TrafficData": )") +
                                            b.json + "}}]}]}");
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(b.message), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("TrafficData"), std::string::npos) << r.error;
  }
}

}  // namespace
}  // namespace kerb::test
