// The route searched on a worker thread while the frames go on is the route the frame that
// starts the search would have found: the first one and the one of a vehicle that got stuck.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"

namespace kerb {
namespace {

// A level of `type` loaded on a fresh store, with the autopilot that searches in the frame or on
// the worker.
struct PilotedLevel {
  std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
  std::unique_ptr<World> world;
  Ref<ParkingAutopilot> pilot;

  PilotedLevel(const char* scene, VehicleType type, bool background) {
    AudioSystem::SetDefaultOutput(AudioOutput::Silent);
    WriteFirstRunDefaults(*store, kDefaultStartingScore);
    store->SetInt(Keys::For(type)->levelId, 0);
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    EXPECT_TRUE(world->LoadScene(scene).ok());
    pilot = world->CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
    pilot->planInBackground = background;
  }
};

struct Planned {
  std::vector<autopilot::PathPoint> plan;
  int entry = 0;
  int framesToDrive = 0;
};

Planned PlanIn(const char* scene, VehicleType type, bool background) {
  PilotedLevel level(scene, type, background);
  World& world = *level.world;
  Ref<ParkingAutopilot>& pilot = level.pilot;
  Planned out;
  // The worker's search takes wall time, not frames: on a loaded machine it may span many more
  // frames than the in-frame search, so its wait is bounded by the clock.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto waiting = [&] {
    if (!pilot || pilot->phase() != ParkingAutopilot::Phase::Waiting) return false;
    return background ? std::chrono::steady_clock::now() < deadline : out.framesToDrive < 30 * 60;
  };
  for (; waiting(); ++out.framesToDrive) {
    world.Step(1.0f / 60.0f);
    if (background) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!pilot) return out;
  EXPECT_EQ(pilot->phase(), ParkingAutopilot::Phase::Driving) << pilot->failure();
  out.plan = pilot->plan();
  out.entry = pilot->entry();
  return out;
}

TEST(BackgroundPlanTest, WorkerFindsTheSameRouteAndTheDriveStarts) {
  Planned inFrame = PlanIn("BusLevel", VehicleType::Bus, false);
  Planned worker = PlanIn("BusLevel", VehicleType::Bus, true);
  ASSERT_FALSE(inFrame.plan.empty());
  ASSERT_EQ(worker.plan.size(), inFrame.plan.size());
  for (size_t i = 0; i < inFrame.plan.size(); ++i) {
    EXPECT_EQ(worker.plan[i].pose.x, inFrame.plan[i].pose.x) << i;
    EXPECT_EQ(worker.plan[i].pose.z, inFrame.plan[i].pose.z) << i;
    EXPECT_EQ(worker.plan[i].direction, inFrame.plan[i].direction) << i;
  }
  EXPECT_EQ(worker.entry, inFrame.entry);
  // Handed over in a later frame than the one that started it, never an earlier one.
  EXPECT_GE(worker.framesToDrive, inFrame.framesToDrive);
}

struct Replanned {
  std::vector<autopilot::PathPoint> first, again;
  bool heldWhileSearching = false;  // a frame ended with the search running and the brake on
  bool searchedInFrame = false;     // a frame ended with the search still running
};

// Drives until the first route is taken up, then pins the vehicle (kinematic) a metre ahead of
// where the level placed it, so it gets stuck from the same pose whichever way it planned.
Replanned ReplanIn(const char* scene, VehicleType type, bool background) {
  PilotedLevel level(scene, type, background);
  World& world = *level.world;
  Ref<ParkingAutopilot>& pilot = level.pilot;
  Replanned out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  auto step = [&] {
    world.Step(1.0f / 60.0f);
    if (pilot && pilot->searching()) {
      out.searchedInFrame = true;
      if (pilot->presser().brake()) out.heldWhileSearching = true;
    }
    if (background) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
  // The level places the vehicle in its first frame, before it settles and any search starts.
  for (int i = 0; i < 5 && !world.FindWithTag("Player"); ++i) step();
  GameObject* player = world.FindWithTag("Player");
  if (!player) {
    ADD_FAILURE() << "no player in " << scene;
    return out;
  }
  const Vec3 placedAt = player->transform().position() + player->transform().forward();
  const Quat placedRot = player->transform().rotation();
  while (inTime() && pilot && pilot->phase() == ParkingAutopilot::Phase::Waiting) step();
  if (!pilot || pilot->phase() != ParkingAutopilot::Phase::Driving) {
    ADD_FAILURE() << "no first route: " << (pilot ? pilot->failure() : "the autopilot went");
    return out;
  }
  out.first = pilot->plan();
  out.searchedInFrame = out.heldWhileSearching = false;
  player = world.FindWithTag("Player");  // the level may have reloaded its scene
  if (!player) {
    ADD_FAILURE() << "the vehicle went";
    return out;
  }
  RigidBody* body = player->GetComponent<RigidBody>();
  body->isKinematic = true;
  player->transform().SetPositionAndRotation(placedAt, placedRot);
  while (inTime() && pilot && pilot->phase() == ParkingAutopilot::Phase::Driving &&
         (pilot->replans() == 0 || pilot->searching()))
    step();
  EXPECT_EQ(pilot ? pilot->replans() : 0, 1);
  EXPECT_EQ(pilot ? pilot->phase() : ParkingAutopilot::Phase::Failed, ParkingAutopilot::Phase::Driving)
      << (pilot ? pilot->failure() : "");
  if (pilot) out.again = pilot->plan();
  return out;
}

TEST(BackgroundPlanTest, StuckVehicleReplansOnTheWorkerToTheSameRouteWithItsBrakeHeld) {
  Replanned inFrame = ReplanIn("BusLevel", VehicleType::Bus, false);
  Replanned worker = ReplanIn("BusLevel", VehicleType::Bus, true);
  ASSERT_FALSE(inFrame.again.empty());
  // A new route from where the vehicle got stuck, not the first one kept.
  ASSERT_FALSE(inFrame.first.empty());
  EXPECT_GT((inFrame.again.front().pose.position() - inFrame.first.front().pose.position()).Length(), 0.5);
  ASSERT_EQ(worker.again.size(), inFrame.again.size());
  for (size_t i = 0; i < inFrame.again.size(); ++i) {
    EXPECT_EQ(worker.again[i].pose.x, inFrame.again[i].pose.x) << i;
    EXPECT_EQ(worker.again[i].pose.z, inFrame.again[i].pose.z) << i;
    EXPECT_EQ(worker.again[i].pose.yaw, inFrame.again[i].pose.yaw) << i;
    EXPECT_EQ(worker.again[i].direction, inFrame.again[i].direction) << i;
  }
  EXPECT_FALSE(inFrame.searchedInFrame);
  EXPECT_TRUE(worker.heldWhileSearching);
}

}  // namespace
}  // namespace kerb
