// The player takes the car over from the self-parking demo with the keyboard: the demo stops
// pressing, lets go of what it held, and the player's own held keys drive from then on.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/core/ScriptedInput.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/DemoHandover.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/state/FirstRun.h"
#include "game/vehicle/CarController.h"
#include "game/vehicle/CarInput.h"

namespace kerb {
namespace {

struct DemoLevel {
  std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
  std::unique_ptr<World> world;
  ScriptedInput script;
  Ref<ParkingAutopilot> pilot;
  Ref<DemoHandover> handover;

  explicit DemoLevel(const char* actions) {
    AudioSystem::SetDefaultOutput(AudioOutput::Silent);
    WriteFirstRunDefaults(*store, kDefaultStartingScore);
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    std::string err;
    EXPECT_EQ(script.Parse(actions).error(), "");
    world->SetInputSource(&script);
    Result<void> r = world->LoadScene("MainLevel");
    EXPECT_TRUE(r.ok()) << r.error();
    pilot = world->CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
    handover = world->CreateObject("DemoHandover")->AddComponent<DemoHandover>();
    handover->pilot = pilot;
  }
  void Seconds(float s) {
    for (int i = 0; i < static_cast<int>(s * 60); ++i) world->Step(1.0f / 60.0f);
  }
  CarInput& input() { return *world->FindComponent<CarInput>(); }
};

TEST(DemoHandoverTest, HeldKeyTakesTheWheelAndKeepsDriving) {
  // The demo is steering and pressing by 3 s; the player then holds Up, and later Left as well.
  DemoLevel l(R"({"actions": [
    {"time": 3.0, "key": "Up", "state": "press"},
    {"time": 4.0, "key": "Left", "state": "press"}
  ]})");
  l.Seconds(2.9f);
  ASSERT_TRUE(l.pilot);
  EXPECT_GT(l.pilot->presser().presses(), 0) << "the demo should be driving before the player touches a key";
  EXPECT_FALSE(l.handover->tookOver());

  l.Seconds(0.5f);
  EXPECT_TRUE(l.handover->tookOver());
  EXPECT_FALSE(l.pilot) << "the demo driver is gone";
  // Up is still held: its throttle survives the demo letting go, and nothing else is held.
  EXPECT_EQ(l.input().ThrottleInput, 1.0f);
  EXPECT_EQ(l.input().HandBrakeInput, 0.0f);
  EXPECT_EQ(l.input().SteerInput, 0.0f);

  l.Seconds(1.0f);
  EXPECT_LT(l.input().SteerInput, 0.0f) << "Left steers once the player presses it";
  EXPECT_EQ(l.input().ThrottleInput, 1.0f);
  EXPECT_GT(l.world->FindComponent<CarController>()->CurrentSpeed(), 3.0f);
}

TEST(DemoHandoverTest, KeysThatDoNotDriveLeaveTheDemoDriving) {
  // H (the helper arrow) and E (logging the inputs) are not driving keys.
  DemoLevel l(R"({"actions": [
    {"time": 1.0, "key": "H", "state": "press"},
    {"time": 1.1, "key": "H", "state": "release"},
    {"time": 1.5, "key": "E", "state": "press"},
    {"time": 1.6, "key": "E", "state": "release"}
  ]})");
  l.Seconds(3.0f);
  EXPECT_FALSE(l.handover->tookOver());
  ASSERT_TRUE(l.pilot);
  EXPECT_GT(l.pilot->presser().presses(), 0);
}

}  // namespace
}  // namespace kerb
