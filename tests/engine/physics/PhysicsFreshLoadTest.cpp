// Every scene load starts the physics afresh: a scene stepped after other scenes (or itself) ran
// in the same world moves bit for bit as in a new world. Recorded runs replay in a new world.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PhysicsTestScene.h"

namespace kerb::test {
namespace {

// A pile of boxes dropped on each other and a ground: many touching pairs, so the solver's and
// the broadphase's order shows in the result.
std::string PileScene(int boxes, float spread) {
  std::string objects = R"({"name": "Ground", "position": [0, -0.5, 0],
      "components": [{"type": "BoxCollider", "fields": {"size": [40, 1, 40]}}]})";
  for (int i = 0; i < boxes; ++i) {
    const float x = spread * static_cast<float>((i * 7) % 5) - spread * 2;
    const float z = spread * static_cast<float>((i * 3) % 4) - spread * 1.5f;
    const float y = 0.6f + 0.9f * static_cast<float>(i / 4);
    objects += R"(, {"name": "Box)" + std::to_string(i) + R"(", "position": [)" + std::to_string(x) + ", " +
               std::to_string(y) + ", " + std::to_string(z) + R"(], "rotation": [0, )" + std::to_string(i * 11) +
               R"(, 5], "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "fields": {"mass": 3}}]})";
  }
  return R"({"objects": [)" + objects + "]}";
}

// The poses of the scene's boxes, frame by frame.
std::vector<float> Trace(World& world, int boxes, int frames) {
  std::vector<float> trace;
  for (int f = 0; f < frames; ++f) {
    world.Step(1.0f / 60.0f);
    for (int i = 0; i < boxes; ++i) {
      const Transform& t = world.Find("Box" + std::to_string(i))->transform();
      const Vec3 p = t.position();
      const Quat q = t.rotation();
      trace.insert(trace.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
  }
  return trace;
}

TEST(PhysicsFreshLoadTest, ASceneMovesAsInANewWorldWhateverRanBefore) {
  constexpr int kBoxes = 24;
  constexpr int kFrames = 240;
  const std::string pile = PileScene(kBoxes, 0.7f);
  World fresh;
  ASSERT_TRUE(fresh.LoadSceneJson("Pile", pile).ok());
  const std::vector<float> expected = Trace(fresh, kBoxes, kFrames);

  struct Case {
    const char* name;
    std::string before;  // scene run first in the same world
    int beforeFrames;
  };
  const Case cases[] = {
      {"another scene", PileScene(37, 0.45f), 200},
      {"the same scene", pile, 150},
      {"an empty scene", R"({"objects": []})", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    ASSERT_TRUE(world.LoadSceneJson("Before", c.before).ok());
    for (int f = 0; f < c.beforeFrames; ++f) world.Step(1.0f / 60.0f);
    // The clock goes on across loads; the scene's physics must not care.
    ASSERT_TRUE(world.LoadSceneJson("Pile", pile).ok());
    world.time().SetClock({0, 0, 0});
    const std::vector<float> got = Trace(world, kBoxes, kFrames);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * sizeof(float)), 0);
  }
}

TEST(PhysicsFreshLoadTest, AnObjectKeptAcrossTheLoadStillCollides) {
  // A kept body (DontDestroyOnLoad) goes into the new physics with its pose and speed.
  World world;
  ASSERT_TRUE(world.LoadSceneJson("First", PileScene(0, 1)).ok());
  GameObject* kept = MakeBox(world, "Kept", {0, 3, 0}, {1, 1, 1}, 2);
  world.DontDestroyOnLoad(kept);
  for (int f = 0; f < 20; ++f) world.Step(1.0f / 60.0f);
  const float speed = kept->GetComponent<RigidBody>()->velocity().y;
  ASSERT_LT(speed, -1.0f);
  ASSERT_TRUE(world.LoadSceneJson("Second", PileScene(0, 1)).ok());
  world.Step(1.0f / 60.0f);
  EXPECT_LT(kept->GetComponent<RigidBody>()->velocity().y, speed);  // still falling, no jolt
  for (int f = 0; f < 180; ++f) world.Step(1.0f / 60.0f);
  // It lands on the new scene's ground and stays there.
  EXPECT_NEAR(kept->transform().position().y, 0.5f, 0.05f);
  EXPECT_NEAR(kept->GetComponent<RigidBody>()->velocity().y, 0.0f, 0.05f);
}

TEST(PhysicsFreshLoadTest, GravityAndSubstepsComeFromEachSceneOrTheDefaults) {
  struct Case {
    const char* scene;
    float gravity;
    int substeps;
  };
  const Case cases[] = {
      {R"({"physics": {"gravity": [0, -1.62, 0], "substeps": 8}})", -1.62f, 8},
      {R"({"objects": []})", PhysicsWorld::kDefaultGravity.y, PhysicsWorld::kDefaultSubsteps},
      {R"({"physics": {"substeps": 2}})", PhysicsWorld::kDefaultGravity.y, 2},
      {R"({"physics": {"gravity": [0, -3, 0]}})", -3.0f, PhysicsWorld::kDefaultSubsteps},
  };
  World world;  // one world, loaded in turn: nothing of the scene before carries over
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    ASSERT_TRUE(world.LoadSceneJson("S", c.scene).ok());
    EXPECT_EQ(world.Module<PhysicsWorld>().gravity().y, c.gravity);
    EXPECT_EQ(world.Module<PhysicsWorld>().substeps(), c.substeps);
    GameObject* box = MakeBox(world, "Box", {0, 10, 0}, {1, 1, 1}, 1);
    StepSeconds(world, 0.5f);
    EXPECT_NEAR(box->GetComponent<RigidBody>()->velocity().y, c.gravity * 0.5f, 0.02f);
  }
}

}  // namespace
}  // namespace kerb::test
