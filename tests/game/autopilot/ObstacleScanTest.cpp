// Which colliders of a level the autopilot treats as obstacles.
#include <gtest/gtest.h>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "game/autopilot/ObstacleField.h"

namespace kerb::autopilot {
namespace {

// Both tests pass a world to ScanObstacles and check which places the returned outlines cover. The
// first builds one box per rule, so a wrong result names the rule that broke. The second loads a
// real level and probes chosen ground points, using pairs of nearby solid and open places.
// Outlines are flat, in x and z, so height matters only while the scan picks its colliders.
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
  // Heights are centre plus or minus half the size: the barrier spans 0.9 to 1.1 m, under the 1.6
  // m roof, and the sign starts at 3.75 m. The corner is as solid in shape as the wall and differs
  // by being a trigger.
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
  // The car's box spans 0.3 to 1.3 m in height, so size alone would make it an obstacle; listing
  // its body keeps it out.
  scan.ignore = {body};
  std::vector<Outline> found = ScanObstacles(world, scan);
  for (const Case& c : cases) {
    bool seen = false;
    // A distance of exactly zero means the box's centre lies inside an outline.
    for (const Outline& o : found) seen = seen || DistanceToOutline(o, {c.centre.x, c.centre.z}) == 0.0;
    EXPECT_EQ(seen, c.counts) << c.name;
  }
  // Wall, cone and barrier. The count also catches the car, which has no row in the table.
  EXPECT_EQ(found.size(), 3u);
  // A wall's outline is its footprint.
  ObstacleField field;
  field.Build(found, {-20, -20}, {20, 30}, 0.25);
  // The wall is 0.4 m thick around x = 10, so its near face is at 10.2, and 12.3 - 10.2 = 2.1.
  EXPECT_NEAR(field.Distance({12.3, 0}), 2.1, 0.2);
}

// The shipped car lot: the dressing's kerbs, parked cars, trees and lamps are outlines the
// planner keeps away from, while the world's floor under everything is not.
TEST(ObstacleScanTest, TheCarLotsDressingIsSeenButNotItsFloor) {
  World world;
  ASSERT_TRUE(world.LoadScene("MainLevel").ok());
  for (int f = 0; f < 60; ++f) world.Step(1.0f / 60.0f);
  std::vector<Outline> outlines = ScanObstacles(world, ObstacleScan{});
  auto covered = [&](Vec2 p) {
    for (const Outline& o : outlines)
      if (o.size() >= 3 && DistanceToOutline(o, p) == 0.0) return true;
    return false;
  };
  struct Probe {
    const char* what;
    Vec2 at;
    bool obstacle;
  };
  // The south kerb and the south driveway share z = -44.85, so together they show that the kerb's
  // outline stops at the gap and does not bridge it.
  const Probe probes[] = {
      {"a parked visitor's car", {-50.3f, -26.0f}, true},
      {"the south kerb", {-30.0f, -44.85f}, true},
      {"an island tree", {-38.0f, -25.0f}, true},
      {"a lamp post", {-45.0f, 39.0f}, true},
      {"the lot's middle", {0.0f, -30.0f}, false},
      {"the south driveway", {0.0f, -44.85f}, false},
      {"the road north of the lot", {-27.0f, 45.0f}, false},
  };
  for (const Probe& p : probes) EXPECT_EQ(covered(p.at), p.obstacle) << p.what;
}

}  // namespace
}  // namespace kerb::autopilot
