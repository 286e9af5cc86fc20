// The traffic records' constructors and the counts kept in step with their lists.
#include <gtest/gtest.h>

#include "TrafficTestScene.h"
#include "engine/base/Json.h"
#include "engine/graphics/ParticleSystem.h"
#include "game/traffic/AICarVehicleConfig.h"

namespace kerb::test {
namespace {

// Pins what the constructors leave in a record before loading or the manager touches it. Exact
// comparison is fine for the floats because each value is copied unchanged and never computed.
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
  // A road that names no intersection holds -1. The scene test below relies on the same default
  // for a road whose JSON leaves IntersectionID out.
  EXPECT_EQ(r.IntersectionID, -1);
  EXPECT_FALSE(r.RoadClosed);
  EXPECT_EQ(r.LaneCount, 0);
  MapTrafficData m;
  EXPECT_EQ(m.RoadCount, 0);
  // The five-argument constructor marks the car as on the road even when its references are null,
  // while the default constructor leaves IsOnRoad false. The two must not be swapped for one
  // another.
  VehicleTrafficData v(nullptr, {}, nullptr, nullptr, nullptr);
  EXPECT_TRUE(v.IsOnRoad);
  EXPECT_FALSE(VehicleTrafficData().IsOnRoad);
  EXPECT_EQ(v.RaycastUpVector, Vec3{});
}

// Pins the numbers behind the names. Putting a new enumerator in front of one of these would shift
// its value and fail here; BlockageType::None, for one, is 3 and not 0.
TEST(TrafficRecordsTest, EnumerationValuesAreStable) {
  EXPECT_EQ(static_cast<int>(ActionWhenHit::SmartAIDynamicallyRejoin), 2);
  EXPECT_EQ(static_cast<int>(ActionWhenFar::DisableCarObject), 1);
  EXPECT_EQ(static_cast<int>(UpdateModes::EveryPhysicsStep), 1);
  EXPECT_EQ(static_cast<int>(BlockageType::Player), 0);
  EXPECT_EQ(static_cast<int>(BlockageType::PlayerSiren), 2);
  EXPECT_EQ(static_cast<int>(BlockageType::None), 3);
}

// The counts are plain fields beside the lists, so they stay right only while records go in and
// out through the Add, Remove and Clear methods. Changing a list directly would leave its count
// behind.
TEST(TrafficRecordsTest, CountsFollowTheirLists) {
  MapTrafficData m;
  // The steps below work on the returned references. Each list gets its single road or lane before
  // its reference is used, so no later growth can move the record away from under it.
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
  // The argument is a position in the list, not a VehicleID. Vehicles 0, 1 and 2 become 0 and 2,
  // so position 1 then holds vehicle 2.
  lane.RemoveVehicleAt(1);
  EXPECT_EQ(lane.TotalActiveAIVehicles, 2);
  EXPECT_EQ(lane.ActiveAIVehicles[1].VehicleID, 2);
  // The inactive count is set by hand to show that ClearVehicles resets it as well as the active
  // list and its count.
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
  // Without this check the last expectation would also pass for a system that had never played.
  ASSERT_TRUE(ps->isPlaying());
  // The constructor looks up the particle system on the object it is given and stops it, so a
  // spark placed in a playing state does not show until it is wanted.
  SparkData data(spark);
  EXPECT_EQ(data.Particle.get(), ps);
  EXPECT_FALSE(ps->isPlaying());
}

// Reads manager fields from scene JSON by name: object paths, template names, nested records and
// an enumerator. The second half spoils one field at a time and checks the error that comes back.
TEST(TrafficRecordsTest, MapsReadFromSceneData) {
  World world;
  Log::Clear();
  // The template has to be registered before the scene loads, because CarTemplates refers to it by
  // name and an unknown name is a load error.
  ASSERT_EQ(world.templates().AddFromJson("TestCar", kTestCarJson).error(), "");
  auto result = world.LoadSceneJson("T", R"({"objects": [
    {"name": "Roads", "children": [{"name": "A"}, {"name": "B"}]},
    {"name": "Traffic", "components": [{"type": "TrafficLaneManager", "fields": {
      "TrafficData": [{"RoadData": [{"RoadObj": "Roads/A"}, {"RoadObj": "Roads/B", "IntersectionID": 2}]}],
      "CarTemplates": [{"VehicleObj": "TestCar", "FleeWhenHitChance": 0.5}],
      "DistanceBetweenVehicles": 12, "TrafficActionWhenFar": "DisableCarObject"}}]}]})");
  // Stops the test here with the loader's own message, since the checks below need the manager to
  // exist.
  ASSERT_TRUE(result.ok()) << result.error();
  auto* mgr = world.FindComponent<TrafficLaneManager>();
  ASSERT_TRUE(mgr);
  ASSERT_EQ(mgr->TrafficData.size(), 1u);
  // RoadCount is not in the JSON. Loading has to derive it from the two RoadData entries.
  EXPECT_EQ(mgr->TrafficData[0].RoadCount, 2);
  EXPECT_EQ(mgr->TrafficData[0].RoadData[1].IntersectionID, 2);
  EXPECT_EQ(mgr->TrafficData[0].RoadData[0].IntersectionID, -1);
  EXPECT_EQ(mgr->TrafficData[0].RoadData[1].RoadObj->name(), "B");
  ASSERT_EQ(mgr->CarTemplates.size(), 1u);
  EXPECT_EQ(mgr->CarTemplates[0].VehicleObj->name(), "TestCar");
  EXPECT_FLOAT_EQ(mgr->CarTemplates[0].FleeWhenHitChance, 0.5f);
  EXPECT_EQ(mgr->TrafficActionWhenFar, ActionWhenFar::DisableCarObject);

  // json is the value put in for TrafficData, and message is a piece of the expected error, not
  // its whole text.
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
    // The text is spliced into an otherwise valid scene, so the failure can come from the
    // TrafficData value alone.
    auto r = world.LoadSceneJson("Bad", std::string(R"({"objects": [{"name": "Traffic", "components": [{"type": "TrafficLaneManager", "fields": {"TrafficData": )") +
                                            b.json + "}}]}]}");
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(b.message), std::string::npos) << r.error();
    // The error must also name the field, so that someone editing a scene can find the bad value.
    EXPECT_NE(r.error().find("TrafficData"), std::string::npos) << r.error();
  }
}


// Loads text into v through FieldTraits and returns the error, or an empty string on success.
// Loading has two stages: Load reads the values, and RunDeferred finishes the work that was queued
// in ctx. Both use the same context, so it has to live across them. v is not reset first, which
// lets a caller load twice into one record.
template <class R>
std::string LoadError(World& world, const char* text, R& v) {
  LoadContext ctx(world, "t.json");
  Result<void> r = FieldTraits<R>::Load(v, Json::parse(text), ctx);
  // The deferred work runs only after a clean Load. If Load fails, its error is returned and the
  // queue is dropped with ctx.
  return r ? ctx.RunDeferred().error() : r.error();
}

// Here message is the complete error text, and an empty one means that the JSON must load.
struct Case {
  const char* json;
  const char* message;
};

template <class R>
void ExpectMessages(World& world, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A fresh record for each case, because loading merges into what is already there.
    R v;
    EXPECT_EQ(LoadError(world, c.json, v), c.message) << c.json;
  }
}

// These errors are read by people editing data, so their full text is pinned. A nested error is
// built from the outside in: a bad key in the first road gives "RoadData: ", then "element 0: ",
// then the cause.
TEST(TrafficRecordsTest, BadRecordsKeepTheirWording) {
  World world;
  ASSERT_EQ(world.templates().AddFromJson("TestCar", kTestCarJson).error(), "");
  // Types are not converted: a 1 is refused for a bool, just as a text is refused for an integer.
  ExpectMessages<TrafficRoadData>(world, {
      {"5", "expected an object, got an integer"},
      {R"({"Lanes": 3})", "unknown key 'Lanes'"},
      {R"({"IntersectionID": "x"})", "IntersectionID: expected an integer, got a text"},
      {R"({"RoadClosed": 1})", "RoadClosed: expected a bool, got an integer"},
      {R"({"RoadObj": 2})", "RoadObj: expected an object path, got an integer"},
  });
  // Unknown keys are errors, with "comment" as the exception: the last row carries one and loads
  // without complaint.
  ExpectMessages<MapTrafficData>(world, {
      {R"({"Roads": []})", "unknown key 'Roads'"},
      {R"({"RoadData": 4})", "RoadData: expected an array, got an integer"},
      {R"({"RoadData": [{"Lanes": 1}]})", "RoadData: element 0: unknown key 'Lanes'"},
      {R"({"comment": "the ring road", "RoadData": []})", ""},
  });
  ExpectMessages<VehicleTrafficData>(world, {
      {R"({"VehicleObj": 3})", "VehicleObj: expected a template name, got an integer"},
      {R"({"FleeWhenHitChance": "x"})", "FleeWhenHitChance: expected a number, got a text"},
      {R"({"Speed": 1})", "unknown key 'Speed'"},
  });
  VehicleTrafficData missing;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // What follows the prefix is the cause of the failed template lookup and is left open.
  EXPECT_EQ(LoadError(world, R"({"VehicleObj": "NoSuchCar"})", missing).rfind("VehicleObj: template 'NoSuchCar': ", 0), 0u);
  // The limits themselves are refused: MaxSpeed 0 fails "above 0", and SpeedPercentLimitSteer 1
  // fails "below 1".
  ExpectMessages<AICarVehicleConfig>(world, {
      {"[]", "expected an object, got an array"},
      {R"({"Wheels": 1})", "unknown key 'Wheels'"},
      {R"({"MaxSpeed": "x"})", "MaxSpeed: expected a number, got a text"},
      {R"({"CenterOfMass": [1, 2]})", "CenterOfMass: expected [x, y, z], got an array"},
      {R"({"MaxSpeed": 0})", "MaxSpeed: must be above 0"},
      {R"({"SpeedPercentLimitSteer": 1})", "SpeedPercentLimitSteer: must be below 1"},
      {R"({"MaxSteer": -1})", "MaxSteer: must be above 0"},
      {R"({"Slip": 0})", "Slip: must be above 0"},
  });
}

// Checks three copies made through FieldTraits: a config whose fields all carry over, a road that
// drops its lanes, and a map that keeps its roads.
TEST(TrafficRecordsTest, CopiesCarryEveryDescribedField) {
  World world;
  AICarVehicleConfig config;
  ASSERT_EQ(LoadError(world, R"({"ForwardStiffness": 1.5, "SidewaysStiffness": 2, "RigidbodyDrag": 0.1,
      "DamageTaken": 3, "MaxSteer": 25, "MaxSpeed": 60, "SpeedPercentLimitSteer": 0.5, "MaxSteerLimit": 0.8,
      "Slip": 2, "Drag": 1.5, "ForceAmount": 4000, "CenterOfMass": [0, -0.5, 0.1],
      "FrontWheelsInitalRotations": [[0, 90, 0]], "RearWheelsInitialRotations": [[0, -90, 0]]})", config), "");
  // Loading merges into what is there: a template override names only what it changes.
  ASSERT_EQ(LoadError(world, R"({"MaxSpeed": 70})", config), "");
  // ForwardStiffness comes from the first load and survives the second, which changed MaxSpeed
  // alone, from 60 to 70.
  EXPECT_FLOAT_EQ(config.ForwardStiffness, 1.5f);
  EXPECT_FLOAT_EQ(config.MaxSpeed, 70.0f);

  GameObject* original = world.CreateObject("Wheel");
  GameObject* cloned = world.CreateObject("WheelCopy");
  config.WheelTransforms = {Ref<GameObject>(original)};
  AICarVehicleConfig copy;
  // The clone map pairs originals with their copies. A reference found in it is redirected, so the
  // copied config points at WheelCopy and not at the wheel of its source.
  FieldTraits<AICarVehicleConfig>::Copy(copy, config, CloneMap{{original, cloned}});
  ASSERT_EQ(copy.WheelTransforms.size(), 1u);
  EXPECT_EQ(copy.WheelTransforms[0].get(), cloned);
  // copy starts with defaults, so a field that Copy skips shows up below wherever its default
  // differs from the loaded value.
  EXPECT_FLOAT_EQ(copy.ForwardStiffness, 1.5f);
  EXPECT_FLOAT_EQ(copy.SidewaysStiffness, 2.0f);
  EXPECT_FLOAT_EQ(copy.RigidbodyDrag, 0.1f);
  EXPECT_FLOAT_EQ(copy.DamageTaken, 3.0f);
  EXPECT_FLOAT_EQ(copy.MaxSteer, 25.0f);
  EXPECT_FLOAT_EQ(copy.MaxSpeed, 70.0f);
  EXPECT_FLOAT_EQ(copy.SpeedPercentLimitSteer, 0.5f);
  EXPECT_FLOAT_EQ(copy.MaxSteerLimit, 0.8f);
  EXPECT_FLOAT_EQ(copy.Slip, 2.0f);
  EXPECT_FLOAT_EQ(copy.Drag, 1.5f);
  EXPECT_FLOAT_EQ(copy.ForceAmount, 4000.0f);
  EXPECT_EQ(copy.CenterOfMass, (Vec3{0, -0.5f, 0.1f}));
  EXPECT_EQ(copy.FrontWheelsInitalRotations, (std::vector<Vec3>{{0, 90, 0}}));
  EXPECT_EQ(copy.RearWheelsInitialRotations, (std::vector<Vec3>{{0, -90, 0}}));

  // A road copy keeps its authored fields and starts its run-time lists afresh.
  TrafficRoadData road;
  road.RoadObj = original;
  road.IntersectionID = 4;
  road.RoadClosed = true;
  // Gives the source a lane, so that the empty list in the copy proves it was dropped.
  road.AddLane(TrafficLaneData());
  TrafficRoadData roadCopy;
  FieldTraits<TrafficRoadData>::Copy(roadCopy, road, CloneMap{{original, cloned}});
  EXPECT_EQ(roadCopy.RoadObj.get(), cloned);
  EXPECT_EQ(roadCopy.IntersectionID, 4);
  EXPECT_TRUE(roadCopy.RoadClosed);
  EXPECT_TRUE(roadCopy.Lanes.empty());
  EXPECT_EQ(roadCopy.LaneCount, 0);

  MapTrafficData map;
  map.AddRoad(road);
  map.AddRoad(road);
  MapTrafficData mapCopy;
  // The roads of a map are authored data, so both come across and RoadCount is 2 again, whereas a
  // road's own lanes are left behind.
  FieldTraits<MapTrafficData>::Copy(mapCopy, map, {});
  EXPECT_EQ(mapCopy.RoadCount, 2);
  ASSERT_EQ(mapCopy.RoadData.size(), 2u);
  EXPECT_EQ(mapCopy.RoadData[1].IntersectionID, 4);
}

}  // namespace
}  // namespace kerb::test
