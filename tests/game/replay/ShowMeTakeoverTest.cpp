// "Show me" handed back: pressed on the pause screen through the input source as a click is,
// the self-parking demo drives on a scratch store; the first driving key gives the player the
// wheel, and from then on the player's keys drive, still without paying, saving or recording.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/core/ScriptedInput.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/DemoHandover.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/replay/ReplaySession.h"
#include "game/state/FirstRun.h"
#include "game/vehicle/CarController.h"
#include "game/vehicle/CarInput.h"
#include "tests/game/replay/ReplayFixture.h"

namespace kerb {
namespace {

// The level is on at frame 0; the pause button at frame 60, "Show me" at 70; the rest follow.
std::string Script(const std::string& more) {
  auto click = [](int frame, const char* object) {
    return "{\"frame\": " + std::to_string(frame) + ", \"call\": {\"object\": \"" + object +
           "\", \"component\": \"Button\", \"operation\": \"Click\"}}";
  };
  return "{\"actions\": [" + click(60, "Canvas/PauseButton") + ", " + click(70, "Canvas/Pause/ShowMe") +
         (more.empty() ? "" : ", " + more) + "]}";
}

class ShowMeTakeoverTest : public test::ReplayFixture {
 protected:
  ShowMeTakeoverTest() : ReplayFixture("showme") {}
  // Loads car level 0 with the script as the input source; steps to just after "Show me".
  void Start(const std::string& more) {
    ASSERT_EQ(script.Parse(Script(more)).error(), "");
    NewWorld().SetInputSource(&script);
    ASSERT_TRUE(world->LoadScene("MainLevel").ok());
    StepTo(65);  // paused: the level's entry has settled the store
    before = store->All();
    opsBefore = world->Module<ReplaySession>().recording().ops.size();
    StepTo(75);
    ASSERT_TRUE(world->Module<ReplaySession>().showingDemo());
    pilot = world->FindComponent<ParkingAutopilot>();
    handover = world->FindComponent<DemoHandover>();
    ASSERT_TRUE(pilot && handover);
  }
  // Steps until the world's frame count reaches `frame`.
  void StepTo(uint64_t frame) {
    while (world->time().frameCount() < frame) world->Step(1.0f / 60.0f);
  }
  CarInput& input() { return *world->FindComponent<CarInput>(); }

  ScriptedInput script;
  std::map<std::string, StoreValue> before;
  size_t opsBefore = 0;
  Ref<ParkingAutopilot> pilot;
  Ref<DemoHandover> handover;
};

TEST_F(ShowMeTakeoverTest, ADrivingKeyHandsTheCarBackAndThePlayersKeysDrive) {
  Start(R"({"frame": 300, "key": "Up", "state": "press"},
           {"frame": 330, "key": "Right", "state": "press"})");
  StepTo(299);
  ASSERT_TRUE(pilot);
  EXPECT_GT(pilot->presser().presses(), 0) << "the demo drives before the player touches a key";
  EXPECT_FALSE(handover->tookOver());
  StepTo(302);
  // The demo driver went, and its handover with it (one object): the take-over happens once.
  EXPECT_FALSE(pilot) << "the demo driver is gone";
  EXPECT_FALSE(handover);
  EXPECT_EQ(world->Find("ShowMeDriver"), nullptr);
  // Up (held) is the player's; the demo let go of its steering.
  EXPECT_EQ(input().ThrottleInput, 1.0f);
  EXPECT_EQ(input().SteerInput, 0.0f);
  const float speedAtTakeOver = world->FindComponent<CarController>()->CurrentSpeed();
  StepTo(330);
  EXPECT_GT(world->FindComponent<CarController>()->CurrentSpeed(), speedAtTakeOver + 2) << "Up speeds the car up";
  StepTo(345);
  EXPECT_GT(input().SteerInput, 0.0f) << "Right steers once the player holds it";
  // Still the demonstration: nothing recorded, paid, stored or saved.
  ReplaySession& session = world->Module<ReplaySession>();
  EXPECT_TRUE(session.showingDemo());
  EXPECT_EQ(session.recording().ops.size(), opsBefore);
  EXPECT_NE(&world->store(), store.get());
  EXPECT_EQ(store->All(), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "replays"));
}

TEST_F(ShowMeTakeoverTest, KeysThatDoNotDriveLeaveTheDemoParking) {
  // The helper arrow (H) and logging the inputs (E) are no driving keys: the demo parks the car.
  Start(R"({"frame": 200, "key": "H", "state": "press"}, {"frame": 210, "key": "H", "state": "release"},
           {"frame": 260, "key": "E", "state": "press"}, {"frame": 270, "key": "E", "state": "release"})");
  for (int f = 0; f < 120 * 60 && pilot && !pilot->over(); ++f) world->Step(1.0f / 60.0f);
  ASSERT_TRUE(pilot);
  EXPECT_FALSE(handover->tookOver());
  EXPECT_TRUE(pilot->finished());
  EXPECT_EQ(store->All(), before);
  EXPECT_FALSE(std::filesystem::exists(dir / "replays"));
}

TEST_F(ShowMeTakeoverTest, ARetryAfterTheTakeOverIsThePlayersOwnRunAgain) {
  Start(R"({"frame": 200, "key": "Up", "state": "press"}, {"frame": 260, "key": "Up", "state": "release"},
           {"frame": 300, "call": {"object": "Canvas/PauseButton", "component": "Button", "operation": "Click"}},
           {"frame": 310, "call": {"object": "Canvas/Pause/Retry", "component": "Button", "operation": "Click"}})");
  StepTo(262);
  ASSERT_FALSE(pilot) << "the player took over";
  StepTo(330);
  ReplaySession& session = world->Module<ReplaySession>();
  EXPECT_FALSE(session.showingDemo());
  EXPECT_EQ(&world->store(), store.get());
  EXPECT_EQ(world->FindComponent<ParkingAutopilot>(), nullptr);
  EXPECT_EQ(world->FindComponent<DemoHandover>(), nullptr) << "the handover went with the demonstration";
  EXPECT_EQ(world->time().timeScale(), 1.0f);
  // The player's presses are recorded again.
  input().Throttle();
  EXPECT_EQ(session.recording().ops.size(), 1u);
}

}  // namespace
}  // namespace kerb
