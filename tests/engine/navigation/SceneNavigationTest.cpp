// The scene's navigation mesh on real Recast/Detour and Bullet colliders: built from the
// "navigation" section at load, read from a baked file, bad sections, scenes without a mesh.
#include "engine/base/Json.h"
#include "engine/navigation/SceneNavigation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "NavTestScenes.h"
#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "tests/support/TempDir.h"

namespace kerb {
namespace {

using navtest::Footprint;
using navtest::SegmentCrosses;

// A 100 m road plane on layer Road and a 20 by 60 m building on layer Building in its middle.
std::string Scene(const std::string& navigation, const std::string& extraObjects = "") {
  // Both arguments are pasted into the JSON as they stand. extraObjects lands right after the
  // Building object inside the array, so when it is not empty it must begin with a comma.
  // navigation is the whole value of the section, which lets a test pass an array or a badly typed
  // field as easily as a good object.
  return R"({"layers": {"Road": 8, "Building": 9},
    "objects": [
      {"name": "Road", "layer": "Road", "scale": [10, 1, 10],
       "components": [{"type": "MeshCollider", "fields": {"primitive": "Plane"}}]},
      {"name": "Building", "layer": "Building", "position": [0, 2.5, 0],
       "components": [{"type": "BoxCollider", "fields": {"size": [20, 5, 60]}}]})" +
         extraObjects + R"(],
    "navigation": )" + navigation + "}";
}

// No "file" key, so the mesh has to come from the colliders, and no "settings", so the default
// agent applies.
const char* kBuild = R"({"walkableLayers": ["Road"], "obstacleLayers": ["Building"]})";

// Loading the scene is all it takes to build the mesh; the queries then reach it through the
// World. The straight line between the two end points runs along z 0, through the middle of the
// building, so a complete path has to bend.
TEST(SceneNavigationTest, BuildsFromTheSceneCollidersAndPathsGoRoundTheBuilding) {
  World world;
  Result<void> r = world.LoadSceneJson("Town", Scene(kBuild));
  ASSERT_TRUE(r.ok()) << r.error();
  const NavMesh* mesh = SceneNavigation::Find(world);
  ASSERT_NE(mesh, nullptr);
  EXPECT_GT(mesh->PolygonCount(), 4);

  NavPath path = SceneNavigation::CalculatePath(world, {-30, 0, 0}, {30, 0, 0});
  ASSERT_EQ(path.status, NavPathStatus::Complete);
  // ASSERT rather than EXPECT, because front() and back() below need a path that is not empty.
  ASSERT_GE(path.corners.size(), 4u);  // start, round two corners of the building, end
  EXPECT_NEAR(path.corners.front().x, -30, 0.1f);
  EXPECT_NEAR(path.corners.back().x, 30, 0.1f);
  // These numbers repeat the Building object in Scene() and must change with it. They give x
  // -10..10 and z -30..30. The rectangle is not shrunk, and SegmentCrosses counts a mere touch as
  // crossing, so the path must keep clear of the walls themselves.
  const navtest::Rect building = Footprint({0, 2.5f, 0}, {20, 5, 60});
  for (size_t i = 0; i + 1 < path.corners.size(); ++i)
    EXPECT_FALSE(SegmentCrosses(path.corners[i], path.corners[i + 1], building)) << "segment " << i;
  // Round the shorter side: past one end of the building, not far beyond it.
  EXPECT_GT(path.Length(), 60.0f + 2 * (30 - 20.0f));
  // With 0.5 m of clearance the shortest way is about 93 m: 36.2 from (-30, 0) to (-10.5, 30.5),
  // 21 along the end wall and 36.2 back down. The bounds of 80 and 140 leave room for the
  // coarseness of the mesh but not for a long detour.
  EXPECT_LT(path.Length(), 140.0f);

  NavHit edge;
  // The point is 2 m from the building's west wall and 38 m from the rim of the plane, so the
  // closest edge can only be the one carved by the building.
  ASSERT_TRUE(SceneNavigation::FindClosestEdge(world, {-12, 0, 0}, edge));
  EXPECT_NEAR(edge.position.x, -10.5f, 0.7f);  // the building wall less the agent radius
  // The normal points away from the obstacle, back to the walkable side.
  EXPECT_NEAR(edge.normal.x, -1, 0.05f);
}

struct ObstacleCase {
  // Becomes the suffix of the test name, so it must be unique and made of letters, digits or
  // underscores, as GoogleTest requires.
  const char* name;
  std::string object;  // the obstacle, at x 30
  Vec3 inside;         // a point inside it at ground level
};

class SceneNavigationObstacleTest : public testing::TestWithParam<ObstacleCase> {};

// Triangles are surfaces: without the obstacle's volume the floor it encloses would be a
// walkable island that sampling finds.
TEST_P(SceneNavigationObstacleTest, FloorInsideAnObstacleIsNotWalkable) {
  const ObstacleCase& c = GetParam();
  World world;
  Result<void> r = world.LoadSceneJson("Town", Scene(kBuild, ",\n" + c.object));
  ASSERT_TRUE(r.ok()) << r.error();
  // The 1 m search radius is far less than the 6 m or more from the centre of each obstacle to its
  // outside, so a hit could only be floor enclosed by the obstacle.
  NavHit hit;
  EXPECT_FALSE(SceneNavigation::SamplePosition(world, c.inside, 1.0f, hit)) << hit.position.x << " " << hit.position.z;
  // The road round it is still there.
  ASSERT_TRUE(SceneNavigation::SamplePosition(world, c.inside + Vec3{0, 0, 14}, 1.0f, hit));
  // The start at x 16 is on open road, between the building's wall at x 10 and the obstacle, whose
  // nearest point in any case is at about x 21.5. The failure therefore comes from the end point.
  EXPECT_EQ(SceneNavigation::CalculatePath(world, c.inside + Vec3{-14, 0, 0}, c.inside).status,
            NavPathStatus::Invalid);  // no floor there to end on
}

// The cases differ in how the obstacle meets the road. The first box has its base exactly at road
// level (3 - 6 / 2 = 0), the second reaches from y -1 to 5, the third is the sunk box turned by 30
// degrees so that its sides no longer follow the axes, and the sphere is half under the ground.
// The turned box reaches 8.5 m from its centre, still short of the 14 m offsets used in the test.
INSTANTIATE_TEST_SUITE_P(
    Shapes, SceneNavigationObstacleTest,
    testing::Values(
        ObstacleCase{"StandingOnTheRoad",
                     R"({"name": "Shop", "layer": "Building", "position": [30, 3, 0],
                         "components": [{"type": "BoxCollider", "fields": {"size": [12, 6, 12]}}]})",
                     {30, 0, 0}},
        ObstacleCase{"SunkBelowTheRoad",
                     R"({"name": "Shop", "layer": "Building", "position": [30, 2, 0],
                         "components": [{"type": "BoxCollider", "fields": {"size": [12, 6, 12]}}]})",
                     {30, 0, 0}},
        ObstacleCase{"TurnedAboutUp",
                     R"({"name": "Shop", "layer": "Building", "position": [30, 2, 0], "rotation": [0, 30, 0],
                         "components": [{"type": "BoxCollider", "fields": {"size": [12, 6, 12]}}]})",
                     {30, 0, 0}},
        ObstacleCase{"BigSphere",
                     R"({"name": "Dome", "layer": "Building", "position": [30, 0, 0],
                         "components": [{"type": "SphereCollider", "fields": {"radius": 7}}]})",
                     {30, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each wall covers the full depth of the road, z -50..50, and is on an obstacle layer, so carving
// even one would cut x 20 off from x 48. What must keep them out is their kind: a trigger, a
// collider with a RigidBody (even a kinematic one), a disabled component and an inactive object.
TEST(SceneNavigationTest, TriggersBodiesAndDisabledCollidersDoNotCarve) {
  // Three would-be walls across the road at x 30, none of which is a static collider.
  const std::string walls = R"(,
    {"name": "Zone", "layer": "Building", "position": [30, 2, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [2, 4, 100], "isTrigger": true}}]},
    {"name": "Crate", "layer": "Building", "position": [34, 2, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [2, 4, 100]}},
                    {"type": "RigidBody", "fields": {"useGravity": false, "isKinematic": true}}]},
    {"name": "Off", "layer": "Building", "position": [38, 2, 0],
     "components": [{"type": "BoxCollider", "enabled": false, "fields": {"size": [2, 4, 100]}}]},
    {"name": "Asleep", "layer": "Building", "position": [42, 2, 0], "active": false,
     "components": [{"type": "BoxCollider", "fields": {"size": [2, 4, 100]}}]})";
  World world;
  Result<void> r = world.LoadSceneJson("Town", Scene(kBuild, walls));
  ASSERT_TRUE(r.ok()) << r.error();
  NavPath path = SceneNavigation::CalculatePath(world, {20, 0, 10}, {48, 0, 10});
  EXPECT_EQ(path.status, NavPathStatus::Complete);
  // Start and end only: the path is straight, so nothing between them was carved even in part.
  EXPECT_EQ(path.corners.size(), 2u);
}

struct BadSectionCase {
  const char* name;
  // Replaces the whole section in Scene(). The rest of the scene is the one that loads in the
  // other tests, so an error comes from this value.
  std::string navigation;
  std::string expected;  // in the load error
};

class SceneNavigationBadSectionTest : public testing::TestWithParam<BadSectionCase> {};

TEST_P(SceneNavigationBadSectionTest, FailsTheLoadNamingTheFault) {
  const BadSectionCase& c = GetParam();
  World world;
  Result<void> r = world.LoadSceneJson("Town", Scene(c.navigation));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
  // A failed load must not leave a mesh behind for queries to find.
  EXPECT_EQ(SceneNavigation::Find(world), nullptr);
}

// Misspelt keys and layers are errors, not ignored. "Default" is accepted as a layer although the
// scene does not declare it, and fails only for having no colliders. The number 8 is refused even
// though it is Road's own index. MissingFileAlone has no walkable layers to build from, so the
// missing file is fatal here, unlike in UnreadableFileFallsBackToTheColliders.
INSTANTIATE_TEST_SUITE_P(
    Sections, SceneNavigationBadSectionTest,
    testing::Values(
        BadSectionCase{"NotAnObject", R"(["Road"])", "expected an object"},
        BadSectionCase{"UnknownKey", R"({"walkable": ["Road"]})", "unknown key 'walkable'"},
        BadSectionCase{"UnknownLayer", R"({"walkableLayers": ["Roads"]})", "no layer named 'Roads'"},
        BadSectionCase{"LayerNotAName", R"({"walkableLayers": [8]})", "walkableLayers: expected layer names"},
        BadSectionCase{"NoWalkableLayer", R"({"obstacleLayers": ["Building"]})", "walkableLayers"},
        BadSectionCase{"NothingOnTheLayer", R"({"walkableLayers": ["Default"]})", "no static colliders"},
        BadSectionCase{"SettingNotANumber", R"({"walkableLayers": ["Road"], "settings": {"agentRadius": "wide"}})",
                       "settings.agentRadius"},
        BadSectionCase{"SettingUnknown", R"({"walkableLayers": ["Road"], "settings": {"radius": 1}})",
                       "unknown field 'radius'"},
        BadSectionCase{"SettingOutOfRange", R"({"walkableLayers": ["Road"], "settings": {"cellSize": -1}})",
                       "cellSize"},
        BadSectionCase{"MissingFileAlone", R"({"file": "navigation/none.knav"})", "none.knav"},
        BadSectionCase{"FileNotAPath", R"({"file": 3})", "file: expected a path"}),
    [](const auto& info) { return std::string(info.param.name); });

class SceneNavigationFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "navigation");
    Log::Clear();
  }

  // Bakes the mesh of a scene (the building, or the open road) into navigation/town.knav.
  void Bake(bool withBuilding) {
    // A failed ASSERT in here only leaves Bake(); the calling test carries on.
    World world;
    std::string scene = Scene(kBuild);
    // The building's collider is still in the scene, but with no obstacle layers it does not
    // carve, so the road stays open at the centre.
    if (!withBuilding) scene = Scene(R"({"walkableLayers": ["Road"]})");
    ASSERT_TRUE(world.LoadSceneJson("Town", scene).ok());
    ASSERT_NE(SceneNavigation::Find(world), nullptr);
    ASSERT_TRUE(SceneNavigation::Find(world)->Save((dir_ / "navigation" / "town.knav").string()));
  }

  test::TempDir temp_{"scenenav"};
  // Refers into temp_, which must stay declared first because members are initialised in order of
  // declaration.
  const std::filesystem::path& dir_ = temp_.path();
};

TEST_F(SceneNavigationFileTest, BakedFileGivesTheSamePathsAsTheBuild) {
  Bake(true);
  World built;
  ASSERT_TRUE(built.LoadSceneJson("Town", Scene(kBuild)).ok());
  // The "file" path in the section is relative to this directory.
  World loaded(WorldOptions{dir_});
  // No colliders needed: the file is the mesh.
  Result<void> r = loaded.LoadSceneJson("Town", R"({"navigation": {"file": "navigation/town.knav"}})");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_NE(SceneNavigation::Find(loaded), nullptr);
  EXPECT_EQ(loaded.Module<SceneNavigation>().bakedFile(), "navigation/town.knav");
  // Both straight lines cross the building, the second entering at about (-10, 2.5), so the paths
  // compared have real corners.
  for (auto [from, to] : {std::pair{Vec3{-30, 0, 0}, Vec3{30, 0, 0}}, std::pair{Vec3{-40, 0, -40}, Vec3{20, 0, 45}}}) {
    NavPath a = SceneNavigation::CalculatePath(built, from, to);
    NavPath b = SceneNavigation::CalculatePath(loaded, from, to);
    // Checked first, since two failed paths would also compare equal.
    ASSERT_EQ(a.status, NavPathStatus::Complete);
    EXPECT_EQ(b.status, a.status);
    ASSERT_EQ(b.corners.size(), a.corners.size());
    for (size_t i = 0; i < a.corners.size(); ++i) EXPECT_EQ(b.corners[i], a.corners[i]);
  }
}

TEST_F(SceneNavigationFileTest, UnreadableFileFallsBackToTheColliders) {
  std::filesystem::path file = dir_ / "navigation" / "town.knav";
  for (const char* damage : {"missing", "damaged"}) {
    SCOPED_TRACE(damage);
    // Does nothing on the first pass, when there is no file yet; remove() does not treat that as
    // an error.
    std::filesystem::remove(file);
    if (std::string(damage) == "damaged") {
      // Baked without the building on purpose: if the damaged file were used after all, the centre
      // would be walkable and the check below would fail.
      Bake(false);
      std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    }
    // Otherwise the warning from the first pass would satisfy the check in the second.
    Log::Clear();
    World world(WorldOptions{dir_});
    Result<void> r = world.LoadSceneJson(
        "Town", Scene(R"({"file": "navigation/town.knav", "walkableLayers": ["Road"], "obstacleLayers": ["Building"]})"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(Log::Contains(LogLevel::Warning, "building it from the colliders instead"));
    // The built mesh has the building in it.
    NavHit inside;
    EXPECT_FALSE(SceneNavigation::SamplePosition(world, {0, 0, 0}, 1.0f, inside));
    EXPECT_EQ(SceneNavigation::CalculatePath(world, {-30, 0, 0}, {30, 0, 0}).status, NavPathStatus::Complete);
  }
}

TEST_F(SceneNavigationFileTest, BakeModeBuildsEvenWhereTheSectionNamesAFile) {
  Bake(false);  // the file knows no building
  const std::string section = R"({"file": "navigation/town.knav", "walkableLayers": ["Road"], "obstacleLayers": ["Building"]})";
  for (bool ignore : {false, true}) {
    SCOPED_TRACE(ignore);
    World world(WorldOptions{dir_});
    // Has to come before the load, which is where the choice between file and colliders is made.
    world.Module<SceneNavigation>().SetIgnoreBakedFile(ignore);
    ASSERT_TRUE(world.LoadSceneJson("Town", Scene(section)).ok());
    NavPath straight = SceneNavigation::CalculatePath(world, {-30, 0, 0}, {30, 0, 0});
    ASSERT_EQ(straight.status, NavPathStatus::Complete);
    // From the file: straight through where the building is; built: round it.
    EXPECT_EQ(straight.corners.size() == 2, !ignore);
    // The path is reported in both modes, even when the mesh was built instead of read.
    EXPECT_EQ(world.Module<SceneNavigation>().bakedFile(), "navigation/town.knav");
  }
}

TEST(SceneNavigationTest, QueriesOnASceneWithoutAMeshFail) {
  World world;
  // No module at all, then a module without a mesh, then a mesh dropped by the next scene.
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    if (stage == 1) world.Module<SceneNavigation>();
    if (stage == 2) {
      ASSERT_TRUE(world.LoadSceneJson("Town", Scene(kBuild)).ok());
      ASSERT_NE(SceneNavigation::Find(world), nullptr);
      ASSERT_TRUE(world.LoadSceneJson("Empty", R"({"objects": []})").ok());
    }
    EXPECT_EQ(SceneNavigation::Find(world), nullptr);
    NavHit hit;
    // Set beforehand to show that a failing query clears it.
    hit.hit = true;
    // A 100 m radius would take in the whole plane, so the miss is due to the absent mesh and not
    // to distance.
    EXPECT_FALSE(SceneNavigation::SamplePosition(world, {0, 0, 0}, 100, hit));
    EXPECT_FALSE(hit.hit);
    NavPath path = SceneNavigation::CalculatePath(world, {-30, 0, 0}, {30, 0, 0});
    EXPECT_EQ(path.status, NavPathStatus::Invalid);
    EXPECT_TRUE(path.corners.empty());
    EXPECT_FALSE(SceneNavigation::FindClosestEdge(world, {0, 0, 0}, hit));
  }
}

}  // namespace
}  // namespace kerb
