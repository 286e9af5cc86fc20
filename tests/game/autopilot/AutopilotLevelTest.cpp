// The autopilot parks each vehicle type in its level scene on the real physics, pressing only
// the driver controls' buttons, and the level's finish is scored in the store.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/parking/ParkingManager.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"
#include "game/vehicle/CarInput.h"

namespace kerb {
namespace {

struct LevelCase {
  const char* scene;
  VehicleType type;
  int level;
  int vehicle;  // the garage's chosen vehicle, which the level places
  bool trailer;
  int entry;    // +1 drives in forwards, -1 backs in
};

struct LevelRun {
  std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
  std::unique_ptr<World> world;
  Ref<ParkingAutopilot> pilot;
  int buttonEvents = 0;
};

// Plays the level from a first-run store until the autopilot is done or 200 s have passed.
void Play(LevelRun& run, const LevelCase& c) {
  AudioSystem::SetDefaultOutput(AudioOutput::Silent);
  WriteFirstRunDefaults(*run.store, kDefaultStartingScore);
  run.store->SetInt(Keys::For(c.type)->levelId, c.level);
  run.store->SetInt(Keys::For(c.type)->id, c.vehicle);
  WorldOptions o;
  o.store = run.store.get();
  run.world = std::make_unique<World>(o);
  Result<void> r = run.world->LoadScene(c.scene);
  ASSERT_TRUE(r.ok()) << r.error();
  run.pilot = run.world->CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
  for (int frame = 0; frame < 200 * 60 && run.pilot && !run.pilot->over(); ++frame) run.world->Step(1.0f / 60.0f);
  ASSERT_TRUE(run.pilot);
  run.buttonEvents = run.pilot->presser().presses();
}

class AutopilotLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AutopilotLevelTest, ParksWithoutAHitAndTheFinishIsScored) {
  const LevelCase& c = GetParam();
  LevelRun run;
  Play(run, c);
  if (HasFatalFailure()) return;
  ParkingAutopilot& pilot = *run.pilot;
  ASSERT_TRUE(pilot.finished()) << "phase " << ParkingAutopilot::PhaseName(pilot.phase()) << ": " << pilot.failure();
  EXPECT_EQ(pilot.hits(), 0);
  EXPECT_GT(pilot.finishTime(), 4.0);  // at least the four seconds standing in place
  EXPECT_EQ(pilot.vehicle().trailer, c.trailer);
  EXPECT_EQ(pilot.entry(), c.entry);
  EXPECT_GT(run.buttonEvents, 4);
  const Keys::TypeKeys* keys = Keys::For(c.type);
  EXPECT_EQ(run.store->GetInt(Keys::kCoins), kDefaultStartingScore + 3);
  // Finishing the newest open level opens the next one; a level further on opens nothing.
  EXPECT_EQ(run.store->GetInt(keys->levelNum), c.level == 0 ? 2 : 1);
  // Level 0 has no countdown: its finish records the level's minutes and 59 seconds.
  if (c.level == 0) {
    EXPECT_FLOAT_EQ(run.store->GetFloat(Keys::Join(keys->seconds, c.level)), 59.0f);
  }
  EXPECT_GT(run.store->GetFloat(Keys::Join(keys->seconds, c.level)), 0.0f);
  // The manager froze the vehicle where it stands.
  GameObject* player = run.world->FindWithTag("Player");
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->GetComponent<RigidBody>()->isKinematic);
}

// Retrying reloads the scene; the autopilot survives the load and parks again.
TEST(AutopilotReloadTest, StartsOverWhenTheSceneReloads) {
  LevelRun run;
  Play(run, {"BusLevel", VehicleType::Bus, 0, 0, false, 1});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.pilot->finished());
  Result<void> r = run.world->ReloadActiveScene();
  ASSERT_TRUE(r.ok()) << r.error();
  for (int frame = 0; frame < 2 * 60; ++frame) run.world->Step(1.0f / 60.0f);
  ASSERT_TRUE(run.pilot);
  EXPECT_FALSE(run.pilot->over());
  for (int frame = 0; frame < 200 * 60 && !run.pilot->over(); ++frame) run.world->Step(1.0f / 60.0f);
  EXPECT_TRUE(run.pilot->finished()) << run.pilot->failure();
  EXPECT_EQ(run.store->GetInt(Keys::kCoins), kDefaultStartingScore + 6);
}

INSTANTIATE_TEST_SUITE_P(Levels, AutopilotLevelTest,
                         ::testing::Values(LevelCase{"MainLevel", VehicleType::Car, 0, 0, false, 1},
                                           LevelCase{"MainLevel", VehicleType::Car, 1, 2, false, 1},
                                           LevelCase{"MainLevel", VehicleType::Car, 2, 1, false, -1},
                                           LevelCase{"MainLevel", VehicleType::Car, 0, 1, false, 1},
                                           LevelCase{"BusLevel", VehicleType::Bus, 0, 0, false, 1},
                                           LevelCase{"BusLevel", VehicleType::Bus, 1, 1, false, 1},
                                           LevelCase{"BusLevel", VehicleType::Bus, 0, 1, false, 1},
                                           LevelCase{"TruckLevel", VehicleType::Truck, 0, 1, true, 1},
                                           LevelCase{"TruckLevel", VehicleType::Truck, 1, 0, false, 1},
                                           LevelCase{"TruckLevel", VehicleType::Truck, 0, 0, false, 1}),
                         [](const auto& info) {
                           return std::string(info.param.scene) + std::to_string(info.param.level) + "Vehicle" +
                                  std::to_string(info.param.vehicle);
                         });

}  // namespace
}  // namespace kerb
