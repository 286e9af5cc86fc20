// The autopilot's fingers: the CarInput operations it calls, once per change, and the tap
// pattern that makes part-way steering out of the left and right buttons.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "game/autopilot/ControlPresser.h"
#include "game/vehicle/CarController.h"
#include "game/vehicle/CarInput.h"

namespace kerb::autopilot {
namespace {

// Two parts are tested here. SteerTapper turns a fractional steering wish into -1, 0 or 1 per
// call, and the first test averages those taps. ControlPresser sends button changes to a CarInput,
// and the fixture tests read the result from that object's public fields, mostly without stepping
// the world.
TEST(SteerTapperTest, TapsAverageToTheWish) {
  for (double wish : {0.0, 0.3, -0.55, 1.0, -1.0, 0.9, 2.5}) {
    SteerTapper t;
    double sum = 0;
    int changes = 0, last = 0;
    for (int i = 0; i < 600; ++i) {
      int tap = t.Next(wish);
      ASSERT_TRUE(tap == -1 || tap == 0 || tap == 1);
      sum += tap;
      changes += tap != last;
      last = tap;
    }
    // The tolerance of 0.01 over 600 calls is six taps: a wish of 0.3 needs a sum of 174 to 186.
    EXPECT_NEAR(sum / 600, std::clamp(wish, -1.0, 1.0), 0.01) << wish;
    // Full lock and straight ahead need no alternation. For 2.5, clamped to 1, the one change
    // allowed is from the initial 0 to 1.
    if (std::fabs(wish) >= 1 || wish == 0) {
      EXPECT_LE(changes, 1) << wish;
    }
  }
}

class ControlPresserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.LoadSceneJson("Level", R"({"objects": []})");
    GameObject* car = world.CreateObject("Car");
    car->SetTag("Player");
    controller = car->AddComponent<CarController>();
    input = world.CreateObject("Controls")->AddComponent<CarInput>();
    input->deviceControls = false;
    // As the controls' start-up leaves them once the vehicle is found.
    input->carController = controller;
    input->started = true;
    presser.Bind(input);
  }
  World world;
  CarController* controller = nullptr;
  CarInput* input = nullptr;
  ControlPresser presser;
};

TEST_F(ControlPresserTest, PressesEachButtonOncePerChange) {
  presser.Steer(-1);
  EXPECT_EQ(input->SteerInput, -1);
  presser.Steer(-1);
  presser.Steer(1);
  EXPECT_EQ(input->SteerInput, 1);
  presser.Steer(0);
  EXPECT_EQ(input->SteerInput, 0);
  presser.Throttle(true);
  presser.Throttle(true);
  EXPECT_EQ(input->ThrottleInput, 1);
  presser.Brake(true);
  EXPECT_EQ(input->HandBrakeInput, 1);
  presser.Brake(false);
  EXPECT_EQ(input->HandBrakeInput, 0);
  // Counted are left, right, centre, throttle on, brake on and brake off; the repeated Steer(-1)
  // and Throttle(true) add nothing.
  EXPECT_EQ(presser.presses(), 6);
}

TEST_F(ControlPresserTest, LiftsTheThrottleBeforeChangingGear) {
  presser.Throttle(true);
  presser.Reverse(true);
  EXPECT_TRUE(input->ReverseGear);
  EXPECT_EQ(input->ThrottleInput, 0);
  EXPECT_FALSE(presser.throttle());
  // The throttle in reverse asks the drive model to back up.
  presser.Throttle(true);
  EXPECT_EQ(input->BrakeInput, -1);
  EXPECT_TRUE(input->isReverseTemp);
  // The throttle is still held here, so leaving reverse must also clear the -1 it put on
  // BrakeInput.
  presser.Reverse(false);
  EXPECT_FALSE(input->ReverseGear);
  EXPECT_FALSE(input->isReverseTemp);
  EXPECT_EQ(input->BrakeInput, 0);
}

TEST_F(ControlPresserTest, TakesOverTheGearTheControlsAreIn) {
  input->ToggleReverse();
  ControlPresser other;
  other.Bind(input);
  EXPECT_TRUE(other.reverse());
  // Bind has read the gear, so this is no change; a blind toggle would drop out of reverse.
  other.Reverse(true);
  EXPECT_TRUE(input->ReverseGear);
  EXPECT_EQ(other.presses(), 0);
}

TEST_F(ControlPresserTest, DoesNothingOnceTheControlsAreGone) {
  world.Destroy(&input->gameObject());
  world.Step(1.0f / 60);
  presser.Throttle(true);
  presser.Steer(1);
  EXPECT_EQ(presser.presses(), 0);
}

}  // namespace
}  // namespace kerb::autopilot
