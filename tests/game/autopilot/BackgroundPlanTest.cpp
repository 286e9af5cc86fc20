// The route searched on a worker thread while the frames go on is the route the frame that
// starts the search would have found.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"

namespace kerb {
namespace {

struct Planned {
  std::vector<autopilot::PathPoint> plan;
  int entry = 0;
  int framesToDrive = 0;
};

Planned PlanIn(const char* scene, VehicleType type, bool background) {
  AudioSystem::SetDefaultOutput(AudioOutput::Silent);
  std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
  WriteFirstRunDefaults(*store, kDefaultStartingScore);
  store->SetInt(Keys::For(type)->levelId, 0);
  WorldOptions o;
  o.store = store.get();
  World world(o);
  EXPECT_TRUE(world.LoadScene(scene).ok());
  Ref<ParkingAutopilot> pilot = world.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
  pilot->planInBackground = background;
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

}  // namespace
}  // namespace kerb
