// Which colliders of a level the autopilot treats as obstacles.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "game/autopilot/ObstacleField.h"

namespace kerb::autopilot {
namespace {

TEST(ObstacleScanTest, KeepsSolidThingsBetweenRoadAndRoofOnly) {
  World world;
  world.LoadSceneJson("Level", R"({"layers": {"Road": 8}, "objects": []})");
  struct Case {
    const char* name;
    Vec3 centre, size;
    bool trigger = false;
    const char* tag = "Untagged";
    bool road = false;
    bool counts;
  };
  const Case cases[] = {
      {"Wall", {10, 0.6f, 0}, {0.4f, 1.2f, 6}, false, "Untagged", false, true},
      {"Cone", {-5, 0.4f, 3}, {0.4f, 0.8f, 0.4f}, false, "Untagged", false, true},
      {"Barrier", {0, 1.0f, 8}, {5, 0.2f, 0.2f}, false, "Untagged", false, true},  // at bonnet height
      {"Sign", {0, 4.0f, 12}, {3, 0.5f, 0.2f}, false, "Untagged", false, false},   // above the roof
      {"Marking", {0, 0.02f, 20}, {3, 0.02f, 6}, false, "Untagged", false, false}, // flat on the road
      {"Corner", {1, 0.75f, 20}, {0.5f, 1.5f, 0.5f}, true, "Untagged", false, false},
      {"Kerb", {0, 0.1f, -9}, {20, 0.3f, 1}, false, "Road", false, false},
      {"Ramp", {0, 0.2f, -12}, {20, 0.4f, 1}, false, "Untagged", true, false},
  };
  for (const Case& c : cases) {
    GameObject* o = world.CreateObject(c.name);
    o->SetTag(c.tag);
    if (c.road) o->SetLayer(world.layers().NameToLayer("Road"));
    o->transform().SetPosition(c.centre);
    auto* box = o->AddComponent<BoxCollider>();
    box->size = c.size;
    box->isTrigger = c.trigger;
  }
  // The vehicle itself is left out.
  GameObject* car = world.CreateObject("Car");
  car->transform().SetPosition({0, 0.8f, -3});
  car->AddComponent<BoxCollider>()->size = {2, 1, 4.8f};
  auto* body = car->AddComponent<RigidBody>();
  world.Step(1.0f / 60);

  ObstacleScan scan;
  scan.groundY = 0;
  scan.roof = 1.6;
  scan.ignore = {body};
  std::vector<Outline> found = ScanObstacles(world, scan);
  for (const Case& c : cases) {
    bool seen = false;
    for (const Outline& o : found) seen = seen || DistanceToOutline(o, {c.centre.x, c.centre.z}) == 0.0;
    EXPECT_EQ(seen, c.counts) << c.name;
  }
  EXPECT_EQ(found.size(), 3u);
  // A wall's outline is its footprint.
  ObstacleField field;
  field.Build(found, {-20, -20}, {20, 30}, 0.25);
  EXPECT_NEAR(field.Distance({12.3, 0}), 2.1, 0.2);
}

}  // namespace
}  // namespace kerb::autopilot
