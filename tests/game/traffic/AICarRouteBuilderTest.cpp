// The rejoin route on the real navigation mesh: waypoints a quarter across the road ending at
// the lane, spread over frames; split points without a direction across the road, mesh
// samples that fail, a final point over nothing, and a scene without a mesh.
#include <gtest/gtest.h>

#include <cmath>

#include "AICarTestScene.h"
#include "engine/navigation/NavMeshBuilder.h"
#include "game/traffic/AICarRouteBuilder.h"

namespace kerb::test {
namespace {

// A free car standing on the grass right of the road, facing along it.
AICarHandler* FreeCarBesideTheRoad(AICarTestScene& s, Vec3 at) {
  AICarHandler* car = s.SpawnCar(0.5f);
  if (!car) return nullptr;
  s.Record(car).IsOnRoad = false;  // off its lane, without the delayed route of a hit
  car->transform().SetPosition(at);
  car->transform().SetRotation(Quat::Identity());
  s.Steps(1);
  return car;
}

// Runs one route build for the car toward `destination`; returns the frames it took.
int BuildRoute(AICarTestScene& s, AICarHandler* car, Vec3 destination) {
  car->PathData = AICarVehicleData();
  car->StartRoutine(car->GeneratePath(destination));
  int frames = 0;
  while (!car->PathData.HasPathGenerated && frames < 2000) {
    s.Steps(1);
    ++frames;
  }
  return frames;
}

TEST(AICarRouteBuilderTest, WaypointsLieAQuarterAcrossTheRoadAndEndAtTheLane) {
  AICarTestScene s;
  s.BuildNavMesh();
  AICarHandler* car = FreeCarBesideTheRoad(s, {9, 0.4f, 100});
  ASSERT_TRUE(car);
  const Vec3 destination{3, 0.2f, 175};
  int frames = BuildRoute(s, car, destination);
  const std::vector<Vec3>& route = car->PathData.GeneratedPath;
  ASSERT_TRUE(car->PathData.HasPathGenerated);
  EXPECT_EQ(car->PathData.CurPathId, 0);
  EXPECT_FALSE(car->PathData.Path.has_value());
  EXPECT_FALSE(car->PathData.HasReachedDestination);
  // Four split points 20 units apart on the 75-unit way, each one waypoint, then the lane.
  ASSERT_EQ(route.size(), 5u);
  // The work is spread: three lookups, four split points, twelve ring probes per point.
  EXPECT_GE(frames, 3 + 4 + 4 * 12);
  const NavMesh* mesh = SceneNavigation::Find(s.world);
  ASSERT_TRUE(mesh);
  // The mesh keeps the agent radius (and up to two cells) off the road's edges: a quarter
  // across its width from the left edge in the direction of travel.
  float inner = AICarTestScene::kRoadHalfWidth - 0.8f;
  float quarter = -inner + 0.5f * inner;
  float lastZ = -1e9f;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(route[i].x, quarter, 0.45f);
    NavHit onMesh;
    EXPECT_TRUE(mesh->SamplePosition(route[i], 0.5f, onMesh));
    EXPECT_GT(route[i].z, lastZ);
    lastZ = route[i].z;
    EXPECT_GE(route[i].z, 95.0f);
    EXPECT_LE(route[i].z, 175.0f);
  }
  // The final point is the road under the lane position.
  EXPECT_NEAR(route.back().x, 3.0f, 1e-3f);
  EXPECT_NEAR(route.back().z, 175.0f, 1e-3f);
  EXPECT_NEAR(route.back().y, 0.0f, 1e-3f);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
}

TEST(AICarRouteBuilderTest, ASplitPointWithNothingOffTheRoadAroundItGivesNoWaypoint) {
  AICarTestScene s;
  s.world.Destroy(s.world.Find("Grass"));
  s.Steps(1);
  s.BuildNavMesh();
  AICarHandler* car = FreeCarBesideTheRoad(s, {4, 0.4f, 100});
  ASSERT_TRUE(car);
  BuildRoute(s, car, {3, 0.2f, 160});
  const std::vector<Vec3>& route = car->PathData.GeneratedPath;
  // Probes beyond the road find no ground at all: no direction across the road, no waypoint,
  // and no division by an empty count.
  ASSERT_EQ(route.size(), 1u);
  EXPECT_NEAR(route[0].z, 160.0f, 1e-3f);
  EXPECT_TRUE(std::isfinite(route[0].x));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "Failed to hit ground alignment raycast!"));
}

TEST(AICarRouteBuilderTest, FailedSplitPointSamplesAreSkippedWithTheirMessage) {
  AICarTestScene s;
  s.BuildNavMesh();
  AICarHandler* car = FreeCarBesideTheRoad(s, {9, 0.4f, 100});
  ASSERT_TRUE(car);
  car->PathData = AICarVehicleData();
  car->StartRoutine(car->GeneratePath({3, 0.2f, 180}));
  s.Steps(3);  // start, end and path found on the road's mesh
  // The scene's mesh is swapped for one far away: the split points have no mesh point near.
  NavGeometry far;
  far.AddQuad({2000, 0, 2000}, {40, 40});
  Result<NavMeshBuild> r = NavMeshBuilder::Build(far, NavMeshSettings{});
  ASSERT_TRUE(r.ok()) << r.error();
  s.world.Module<SceneNavigation>().SetMesh(std::move(r->mesh));
  ASSERT_TRUE(s.StepUntil([&] { return car->PathData.HasPathGenerated; }, 30.0f));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "Failed to SamplePosition D:"));
  // Only the final point is left.
  ASSERT_EQ(car->PathData.GeneratedPath.size(), 1u);
  EXPECT_NEAR(car->PathData.GeneratedPath[0].z, 180.0f, 1e-3f);
}

TEST(AICarRouteBuilderTest, AFinalPointOverNothingIsLeftOut) {
  AICarTestScene s;
  s.BuildNavMesh();
  AICarHandler* car = FreeCarBesideTheRoad(s, {9, 0.4f, 100});
  ASSERT_TRUE(car);
  // High above the road: the end point is still found 65 units down, the final point not.
  BuildRoute(s, car, {3, 60, 140});
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "Failed to raycast final point. Final point not added to path list!"));
  ASSERT_FALSE(car->PathData.GeneratedPath.empty());
  for (Vec3 w : car->PathData.GeneratedPath) EXPECT_LT(w.y, 1.0f);
}

struct NoRouteCase {
  const char* name;
  bool mesh;
  Vec3 destination;
};

// A route that cannot be planned is published empty: the car counts as home and goes back
// onto its lane at the next step instead of standing idle beside the road.
TEST(AICarRouteBuilderTest, NoRouteHandsTheCarBackToItsLane) {
  const NoRouteCase cases[] = {
      {"scene without a navigation mesh", false, {3, 0.2f, 180}},
      {"destination over nothing", true, {3, 0.2f, 5000}},
  };
  for (const NoRouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    AICarTestScene s;
    if (c.mesh) s.BuildNavMesh();
    AICarHandler* car = FreeCarBesideTheRoad(s, {9, 0.4f, 100});
    EXPECT_TRUE(car);
    if (!car) continue;
    BuildRoute(s, car, c.destination);
    EXPECT_TRUE(car->PathData.GeneratedPath.empty());
    EXPECT_TRUE(car->PathData.HasReachedDestination);
    s.Steps(2);
    EXPECT_TRUE(s.Record(car).IsOnRoad);
    EXPECT_TRUE(car->SelfRigidbody->isKinematic);
    EXPECT_FALSE(car->CacheIsWheelColliderActive);
  }
}

}  // namespace
}  // namespace kerb::test
