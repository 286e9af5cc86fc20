// Scene loads on real Bullet and Recast/Detour: a load that fails at any part of its file leaves
// the running scene (objects, bodies, navigation mesh, layers, physics settings) as it was and
// running; work that can only be done once the new scene is awake never fails the swap.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/navigation/SceneNavigation.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace kerb {
namespace {

// A 100 m road with a building on it, a crate dropped from 20 m and a mesh built from them.
const char* kTown = R"({"layers": {"Road": 8, "Building": 9},
  "physics": {"gravity": [0, -9.81, 0]},
  "navigation": {"walkableLayers": ["Road"], "obstacleLayers": ["Building"]},
  "objects": [
    {"name": "Road", "layer": "Road", "scale": [10, 1, 10],
     "components": [{"type": "MeshCollider", "fields": {"primitive": "Plane"}}]},
    {"name": "Building", "layer": "Building", "position": [0, 2.5, 0],
     "components": [{"type": "BoxCollider", "fields": {"size": [20, 5, 60]}}]},
    {"name": "Crate", "position": [30, 20, 0],
     "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]}]})";

// The objects of a scene that must never appear when its load fails.
const char* kIntruders = R"(
    {"name": "Intruder", "layer": "Lava", "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]},
    {"name": "Floor", "layer": "Lava", "scale": [10, 1, 10],
     "components": [{"type": "MeshCollider", "fields": {"primitive": "Plane"}}]})";

class WorldSceneLoadTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("kerb_sceneload_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "templates");
    std::filesystem::create_directories(dir_ / "navigation");
    // A template whose component names a field it does not have.
    std::ofstream(dir_ / "templates" / "Broken.json")
        << R"({"name": "Broken", "children": [{"name": "Lid", "components": [{"type": "BoxCollider", "fields": {"sise": [1, 1, 1]}}]}]})";
    std::ofstream(dir_ / "templates" / "Crate.json") << R"({"name": "Crate", "components": [{"type": "BoxCollider"}]})";
    Log::Clear();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  float CrateHeight(World& world) { return world.Find("Crate")->transform().position().y; }
  // The scene's objects; templates a failed load read stay cached, outside every scene.
  static size_t SceneObjects(const World& world) {
    size_t n = 0;
    for (const GameObject* o : world.AllObjects()) n += o->isTemplate() ? 0 : 1;
    return n;
  }

  std::filesystem::path dir_;
};

struct FailedLoadCase {
  const char* name;
  std::string scene;
  std::string expected;  // in the load's error
};

TEST_F(WorldSceneLoadTest, AFailedLoadLeavesTheRunningSceneAsItWasAndRunning) {
  const std::vector<FailedLoadCase> cases = {
      {"missing baked navigation file",
       R"({"layers": {"Lava": 12}, "physics": {"gravity": [0, 5, 0]},
           "navigation": {"file": "navigation/missing.knav"}, "objects": [)" + std::string(kIntruders) + "]}",
       "Next: section 'navigation': navmesh file '" + (dir_ / "navigation" / "missing.knav").string() + "': cannot open"},
      {"bad template",
       R"({"layers": {"Lava": 12}, "physics": {"gravity": [0, 5, 0]},
           "navigation": {"walkableLayers": ["Lava"]},
           "objects": [{"name": "Good", "template": "Crate"}, {"name": "Box", "template": "Broken"},)" +
           std::string(kIntruders) + "]}",
       "Next: object 'Box': template 'Broken': " + (dir_ / "templates" / "Broken.json").string() +
           ": object 'Broken/Lid', component 'BoxCollider', field 'sise': unknown field"},
      {"bad physics section after good objects",
       R"({"layers": {"Lava": 12}, "physics": {"gravity": [0, 5, 0], "substeps": 99}, "objects": [)" +
           std::string(kIntruders) + "]}",
       "Next: section 'physics': substeps: expected an integer from 1 to 16"},
      {"navigation with nothing to stand on",
       R"({"layers": {"Lava": 12}, "navigation": {"walkableLayers": ["Road"]}, "objects": [)" +
           std::string(kIntruders) + "]}",
       "Next: section 'navigation': building the navigation mesh: no static colliders on the walkable layers"},
  };
  World world(WorldOptions{dir_});
  Result<void> town = world.LoadSceneJson("Town", kTown);
  ASSERT_TRUE(town.ok()) << town.error();
  for (int i = 0; i < 10; ++i) world.Step(0.02f);
  PhysicsWorld& physics = world.Module<PhysicsWorld>();
  const NavMesh* mesh = SceneNavigation::Find(world);
  ASSERT_NE(mesh, nullptr);
  const int bodies = physics.bodyCount(), colliders = physics.colliderCount();
  ASSERT_EQ(bodies, 1);
  const size_t objects = SceneObjects(world);
  const NavPath path = SceneNavigation::CalculatePath(world, {-30, 0, 0}, {30, 0, 0});
  ASSERT_EQ(path.status, NavPathStatus::Complete);

  for (const FailedLoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const float before = CrateHeight(world);
    Result<void> r = world.LoadSceneJson("Next", c.scene);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
    EXPECT_EQ(r.failure().file.empty(), false) << "the failure names its file";

    EXPECT_EQ(world.ActiveSceneName(), "Town");
    EXPECT_EQ(SceneObjects(world), objects);
    for (const char* name : {"Road", "Building", "Crate"}) EXPECT_NE(world.Find(name), nullptr) << name;
    for (const char* name : {"Intruder", "Floor", "Good", "Box"}) EXPECT_EQ(world.Find(name), nullptr) << name;
    EXPECT_EQ(world.layers().NameToLayer("Lava"), -1);
    EXPECT_EQ(physics.gravity(), (Vec3{0, -9.81f, 0}));
    EXPECT_EQ(SceneNavigation::Find(world), mesh);
    NavPath again = SceneNavigation::CalculatePath(world, {-30, 0, 0}, {30, 0, 0});
    EXPECT_EQ(again.corners, path.corners);

    // Still running: the crate keeps falling under the old gravity, its body still the only one.
    for (int i = 0; i < 10; ++i) world.Step(0.02f);
    EXPECT_LT(CrateHeight(world), before - 0.1f);
    EXPECT_EQ(physics.bodyCount(), bodies);
    EXPECT_EQ(physics.colliderCount(), colliders);
  }

  // And a good file still replaces the scene.
  Result<void> next = world.LoadSceneJson("Next", R"({"layers": {"Lava": 12}, "objects": [)" + std::string(kIntruders) + "]}");
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(world.Find("Crate"), nullptr);
  EXPECT_NE(world.Find("Intruder"), nullptr);
  EXPECT_EQ(SceneNavigation::Find(world), nullptr);
}

// Turns off every collider on its object as it wakes: the file promised ground that the awake
// scene does not have.
class GroundRemover : public Component {
  KERB_COMPONENT(GroundRemover)
 public:
  void OnCreate() override {
    for (Collider* c : gameObject().GetComponents<Collider>()) c->SetEnabled(false);
  }
};
KERB_REGISTER_COMPONENT(GroundRemover)

TEST_F(WorldSceneLoadTest, ANavigationBuildThatFailsOnceAwakeIsLoggedAndTheSceneRunsWithoutAMesh) {
  World world(WorldOptions{dir_});
  ASSERT_TRUE(world.LoadSceneJson("Town", kTown).ok());
  Log::Clear();
  Result<void> r = world.LoadSceneJson("Bare", R"({"layers": {"Road": 8},
    "navigation": {"walkableLayers": ["Road"]},
    "objects": [{"name": "Road", "layer": "Road", "scale": [10, 1, 10],
                 "components": [{"type": "MeshCollider", "fields": {"primitive": "Plane"}}, {"type": "GroundRemover"}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(world.ActiveSceneName(), "Bare");
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "Bare: section 'navigation': building the navigation mesh: no static colliders"));
  EXPECT_EQ(SceneNavigation::Find(world), nullptr);
  EXPECT_EQ(SceneNavigation::CalculatePath(world, {-30, 0, 0}, {30, 0, 0}).status, NavPathStatus::Invalid);
  world.Step(0.02f);  // and the scene runs
  EXPECT_EQ(world.time().frameCount(), 1u);
}

}  // namespace
}  // namespace kerb
