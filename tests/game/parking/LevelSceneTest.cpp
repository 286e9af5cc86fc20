// The level scenes as shipped: every layout of the car, bus and truck scenes loads and runs
// without an error, its parking place takes its vehicle, and Continue walks the car layouts; the
// headless run command does the same.
#include <gtest/gtest.h>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/core/ScriptedInput.h"
#include "engine/graphics/Camera.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/RectTransform.h"
#include "game/cameras/CameraManager.h"
#include "game/parking/LevelLoader.h"
#include "game/parking/ParkingManager.h"
#include "game/parking/Success.h"
#include "game/vehicle/CarController.h"
#include "game/vehicle/CarInput.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"

namespace kerb {
namespace {

using test::Capture;
using test::ProcessOutput;
using test::RunKerbside;
using test::TempDir;

struct SceneCase {
  const char* scene;
  const char* levelKey;
  int layouts;
};
const std::vector<SceneCase> kScenes = {
    {"MainLevel", "CarLevelID", 3}, {"BusLevel", "BusLevelID", 2}, {"TruckLevel", "TruckLevelID", 2}};

TEST(LevelSceneTest, EveryLayoutLoadsAndRunsWithoutErrors) {
  for (const SceneCase& s : kScenes) {
    for (int index = 0; index < s.layouts; ++index) {
      SCOPED_TRACE(std::string(s.scene) + " layout " + std::to_string(index));
      Log::Clear();
      World world;
      world.store().SetInt(s.levelKey, index);
      Result<void> r = world.LoadScene(s.scene);
      EXPECT_TRUE(r.ok()) << r.error();
      if (!r.ok()) continue;
      for (int f = 0; f < 5 * 60; ++f) world.Step(1.0f / 60.0f);
      for (const LogLine& l : Log::Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
      const auto* loader = world.FindComponent<LevelLoader>();
      EXPECT_NE(loader, nullptr);
      if (loader) {
        EXPECT_EQ(loader->activeLevel(), index);
      }
      EXPECT_EQ(world.FindAllWithTag("Manager").size(), 1u);
      EXPECT_EQ(world.FindAllWithTag("ParkPlace").size(), 1u);
      auto* manager = world.FindComponent<ParkingManager>();
      EXPECT_NE(manager, nullptr);
      if (!manager) continue;
      EXPECT_FALSE(manager->FinisheD);
      EXPECT_FALSE(manager->timedOut());
      auto* screens = world.FindComponent<Success>();
      EXPECT_NE(screens, nullptr);
      if (screens) {
        EXPECT_EQ(screens->manager.get(), manager) << "the buttons found the layout's manager";
      }
    }
  }
}

// The whole vehicle with its trailer: the root of the tagged object (the vehicle loader
// places vehicles at the scene's root).
GameObject* VehicleRoot(GameObject* player) { return &player->transform().root()->gameObject(); }

GameObject* TaggedBelow(GameObject& root, const std::string& tag) {
  if (root.CompareTag(tag)) return &root;
  for (Transform* c : root.transform().children())
    if (GameObject* found = TaggedBelow(c->gameObject(), tag)) return found;
  return nullptr;
}

float HeadingOf(Vec3 direction) { return std::atan2(direction.x, direction.z) * kRad2Deg; }

// A body spanning the place's four corner volumes, with its nose and tail in the end volumes:
// what a layout is checked with when its scene places no vehicle.
GameObject* MakeTestBody(World& world, GameObject& place) {
  Vec3 extent;
  for (const char* corner : {"Corner1", "Corner2", "Corner3", "Corner4"})
    if (Transform* c = place.transform().Find(corner)) {
      extent.x = std::max(extent.x, std::fabs(c->localPosition().x));
      extent.z = std::max(extent.z, std::fabs(c->localPosition().z));
    }
  GameObject* body = world.CreateObject("TestBody");
  body->SetTag("Player");
  body->transform().SetPositionAndRotation(place.transform().position() + Vec3{0, 0.75f, 0}, place.transform().rotation());
  body->AddComponent<BoxCollider>()->size = {2 * extent.x, 1, 2 * extent.z};
  body->AddComponent<RigidBody>()->useGravity = false;
  for (const char* end : {"FrontEnd", "BackEnd"}) {
    GameObject* part = world.CreateObject(end == std::string("FrontEnd") ? "Nose" : "Tail", body);
    part->SetTag(end == std::string("FrontEnd") ? "Front" : "Back");
    part->transform().SetLocalPosition({0, 0, place.transform().Find(end)->localPosition().z});
    part->AddComponent<BoxCollider>()->size = {0.3f, 0.3f, 0.3f};
  }
  return body;
}

// Each layout's own vehicle, lined up with its parking place (the middle between its nose and
// tail on the place's centre, nose towards the front volume), finishes after four seconds
// without a counted hit: the volumes fit the vehicle the layout brings.
TEST(LevelSceneTest, EveryLayoutsPlaceTakesItsVehicle) {
  for (const SceneCase& s : kScenes) {
    for (int index = 0; index < s.layouts; ++index) {
      SCOPED_TRACE(std::string(s.scene) + " layout " + std::to_string(index));
      Log::Clear();
      World world;
      world.store().SetInt(s.levelKey, index);
      const bool loaded = world.LoadScene(s.scene).ok();
      EXPECT_TRUE(loaded);
      if (!loaded) continue;
      for (int f = 0; f < 60; ++f) world.Step(1.0f / 60.0f);  // both loads, the vehicle settled
      GameObject* place = world.FindWithTag("ParkPlace");
      EXPECT_NE(place, nullptr);
      if (!place) continue;
      GameObject* player = world.FindWithTag("Player");
      if (!player) player = MakeTestBody(world, *place);
      GameObject* vehicle = VehicleRoot(player);
      GameObject* nose = TaggedBelow(*vehicle, "Front");
      GameObject* tail = TaggedBelow(*vehicle, "Back");
      EXPECT_TRUE(nose && tail) << "the vehicle has Front and Back colliders";
      if (!nose || !tail) continue;
      const Vec3 middle = (nose->transform().position() + tail->transform().position()) * 0.5f;
      const float turn = HeadingOf(place->transform().forward()) -
                         HeadingOf(nose->transform().position() - tail->transform().position());
      const Quat spin = Quat::Euler(0, turn, 0);
      const Vec3 goal = place->transform().position();
      struct Move {
        RigidBody* body;
        Vec3 position;
        Quat rotation;
      };
      std::vector<Move> moves;
      for (RigidBody* body : vehicle->GetComponentsInChildren<RigidBody>()) {
        Vec3 p = spin * (body->transform().position() - middle);
        moves.push_back({body, Vec3{goal.x + p.x, body->transform().position().y, goal.z + p.z},
                         spin * body->transform().rotation()});
      }
      for (const Move& m : moves) {
        m.body->SetPosition(m.position);
        m.body->SetRotation(m.rotation);
        m.body->SetVelocity({});
        m.body->SetAngularVelocity({});
      }
      auto* manager = world.FindComponent<ParkingManager>();
      EXPECT_NE(manager, nullptr);
      if (!manager) continue;
      for (int f = 0; f < 5 * 60; ++f) world.Step(1.0f / 60.0f);
      EXPECT_TRUE(manager->FinisheD) << "flags t0 t1 t2 t3 front back: " << manager->t0 << manager->t1
                                     << manager->t2 << manager->t3 << manager->tFront << manager->tBack;
      EXPECT_EQ(manager->CollisionCount, 0);
    }
  }
}

// The camera button walks the five views of every layout: the scene's chase camera and the four
// its vehicle brings, one switched on at a time, each of the following views showing the vehicle.
TEST(LevelSceneTest, EveryLayoutHasItsFiveDrivingViews) {
  const char* const tags[] = {"MainCamera", "Camera1", "Camera2", "Camera3", "Camera4"};
  for (const SceneCase& s : kScenes) {
    for (int index = 0; index < s.layouts; ++index) {
      SCOPED_TRACE(std::string(s.scene) + " layout " + std::to_string(index));
      Log::Clear();
      World world;
      world.store().SetInt(s.levelKey, index);
      const bool loaded = world.LoadScene(s.scene).ok();
      EXPECT_TRUE(loaded);
      if (!loaded) continue;
      for (int f = 0; f < 60; ++f) world.Step(1.0f / 60.0f);
      for (const LogLine& l : Log::Lines()) EXPECT_EQ(l.text.find("Please"), std::string::npos) << l.text;
      auto* views = world.FindComponent<CameraManager>();
      GameObject* player = world.FindWithTag("Player");
      EXPECT_TRUE(views && player) << "the layout has its camera manager and vehicle";
      if (!views || !player) continue;
      // The presses follow on from each other: the first wrong view ends this layout's walk.
      for (int press = 0; press <= 5; ++press) {
        const int slot = press % 5;
        EXPECT_EQ(views->CameraID, slot);
        Camera* on = views->CameraAt(slot);
        EXPECT_NE(on, nullptr);
        if (views->CameraID != slot || !on) break;
        EXPECT_EQ(on->tag(), tags[slot]);
        int enabled = 0;
        for (int i = 0; i < 5; ++i) enabled += views->CameraAt(i) && views->CameraAt(i)->enabled() ? 1 : 0;
        EXPECT_EQ(enabled, 1);
        for (int f = 0; f < 30; ++f) world.Step(1.0f / 60.0f);
        if (slot != 1) {  // the dashboard view sits inside the vehicle
          const Vec3 seen = on->WorldToViewportPoint(player->transform().position());
          EXPECT_GT(seen.z, 0) << tags[slot];
          EXPECT_TRUE(seen.x > 0 && seen.x < 1 && seen.y > 0 && seen.y < 1)
              << tags[slot] << " sees the vehicle at " << seen.x << ", " << seen.y;
        }
        views->NextCam();
      }
    }
  }
}

// The on-screen driver controls of every level: a pointer held on a widget presses its
// button on the level's CarInput, letting go releases it, and the gas pedal drives the vehicle.
TEST(LevelSceneTest, OnScreenControlsDriveTheVehicle) {
  struct Control {
    const char* widget;
    float CarInput::*input;
    float held;
  };
  const Control controls[] = {{"ThrottleButton", &CarInput::ThrottleInput, 1},
                              {"LeftButton", &CarInput::SteerInput, -1},
                              {"RightButton", &CarInput::SteerInput, 1},
                              {"BrakeButton", &CarInput::HandBrakeInput, 1},
                              {"HandbrakeButton", &CarInput::HandBrakeInput, 1}};
  for (const SceneCase& s : kScenes) {
    SCOPED_TRACE(s.scene);
    World world;
    const bool loaded = world.LoadScene(s.scene).ok();
    EXPECT_TRUE(loaded);
    if (!loaded) continue;
    for (int f = 0; f < 60; ++f) world.Step(1.0f / 60.0f);  // past the start-up reload
    auto* input = world.FindComponent<CarInput>();
    EXPECT_TRUE(input && input->started) << "the level's CarInput has started";
    if (!input || !input->started) continue;
    // Each control is held for one second, then let go, one after another.
    Json actions = Json::array();
    long long frame = static_cast<long long>(world.time().frameCount()) + 1;
    std::vector<long long> pressedAt;
    bool widgetsFound = true;
    for (const Control& c : controls) {
      GameObject* w = world.Find(std::string("Canvas/Controls/") +
                                 (c.widget[0] == 'L' || c.widget[0] == 'R' ? "ArrowControls/" : "") + c.widget);
      if (!w) {
        ADD_FAILURE() << "no widget " << c.widget;
        widgetsFound = false;
        break;
      }
      auto corners = w->GetComponent<RectTransform>()->GetWorldCorners();
      const Json at = Json::array({(corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2});
      actions.push_back({{"frame", frame}, {"pointer", "press"}, {"position", at}});
      actions.push_back({{"frame", frame + 60}, {"pointer", "release"}, {"position", at}});
      pressedAt.push_back(frame);
      frame += 70;
    }
    if (!widgetsFound) continue;
    ScriptedInput script;
    const Result<void> parsed = script.Parse(Json{{"actions", actions}}.dump());
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    if (!parsed) continue;
    world.SetInputSource(&script);
    for (size_t i = 0; i < std::size(controls); ++i) {
      const Control& c = controls[i];
      while (static_cast<long long>(world.time().frameCount()) < pressedAt[i] + 30) world.Step(1.0f / 60.0f);
      EXPECT_EQ(input->*c.input, c.held) << c.widget << " held";
      if (i == 0) {
        EXPECT_GT(input->carController->CurrentSpeed(), 1.0f) << "the gas pedal drives";
      }
      while (static_cast<long long>(world.time().frameCount()) < pressedAt[i] + 65) world.Step(1.0f / 60.0f);
      EXPECT_EQ(input->*c.input, 0.0f) << c.widget << " let go";
    }
    world.SetInputSource(nullptr);
  }
}

TEST(LevelSceneTest, ContinueWalksTheLayoutsThenLeavesForTheGarage) {
  Log::Clear();
  World world;
  ASSERT_TRUE(world.LoadScene("MainLevel").ok());
  for (int expected = 1; expected < 3; ++expected) {
    for (int f = 0; f < 30; ++f) world.Step(1.0f / 60.0f);
    world.FindComponent<Success>()->Continue();
    // The chase camera loads the level a second time on each entry.
    for (int f = 0; f < 3; ++f) world.Step(1.0f / 60.0f);
    EXPECT_EQ(world.store().GetInt("Loaded"), 7);
    EXPECT_EQ(world.store().GetInt("CarLevelID"), expected);
    EXPECT_EQ(world.ActiveSceneName(), "MainLevel");
    EXPECT_EQ(world.FindComponent<LevelLoader>()->activeLevel(), expected);
  }
  world.FindComponent<Success>()->Continue();
  EXPECT_EQ(world.store().GetInt("CarLevelID"), 2) << "no index past the last layout";
  // A stored index at the top of the range leaves for the garage instead of overflowing.
  ASSERT_TRUE(world.LoadScene("MainLevel").ok());
  world.store().SetInt("CarLevelID", 2147483647);
  world.FindComponent<Success>()->Continue();
  EXPECT_EQ(world.store().GetInt("CarLevelID"), 2147483647);
}

// The run command on an empty store and with each car layout chosen.
TEST(LevelSceneTest, RunCommandLoadsMainLevelWithoutErrorLines) {
  for (int index = -1; index < 3; ++index) {
    SCOPED_TRACE(index);
    const TempDir dir("mainlevel");
    if (index >= 0) {
      const ProcessOutput set = RunKerbside("store set CarLevelID int " + std::to_string(index) + " --data-dir " + dir.quoted());
      EXPECT_EQ(set.status, 0) << set.text;
    }
    const ProcessOutput run = RunKerbside("run --scene MainLevel --seconds 5 --report - --data-dir " + dir.quoted(), Capture::OutputOnly);
    EXPECT_EQ(run.status, 0) << run.text;
    Json report = Json::parse(run.text, nullptr, false);
    if (report.is_discarded()) {
      ADD_FAILURE() << "no report: " << run.text;
      continue;
    }
    EXPECT_EQ(report["scene"], "MainLevel");
    for (const Json& line : report["log"]) EXPECT_NE(line["level"], "error") << line.dump();
  }
}

}  // namespace
}  // namespace kerb
