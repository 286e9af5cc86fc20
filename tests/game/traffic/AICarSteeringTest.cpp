// The free-driving car's decisions: the angle fold, the bearing to a target, the vision
// corrections, the pedal, the reverse timer, and the front wheels' steering factor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "game/traffic/AICarSteering.h"
#include "game/traffic/AICarVision.h"
#include "game/traffic/AICarWheelDrive.h"

namespace kerb::test {
namespace {

// Input is folded into one turn and then lowered by 180: 270 gives 90, and -90 first becomes 270
// and gives the same 90. An input of 0 therefore comes out as -180, not 0.
TEST(AICarSteeringTest, FixDegrees) {
  const struct {
    float in, out;
  } cases[] = {{0, -180}, {90, -90}, {180, 0}, {270, 90}, {-90, 90}, {540, 0}, {-720, -180}};
  for (auto c : cases) EXPECT_NEAR(AICarSteering::FixDegrees(c.in), c.out, 1e-3f) << c.in;
  // NaN fails every range comparison, so folding cannot bring it into range; a plain 0 is expected
  // in its place.
  EXPECT_EQ(AICarSteering::FixDegrees(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  // Far outside a turn it still ends (the loops alone would never change such a float).
  float huge = AICarSteering::FixDegrees(1e30f);
  EXPECT_GE(huge, -180.0f);
  EXPECT_LE(huge, 180.0f);
}

// Yaw is subtracted from the flat direction to the target: a point due +x is at 90, and at 0 once
// the car itself faces yaw 90. Height plays no part, as the target at y 5 shows.
TEST(AICarSteeringTest, BearingIsPositiveToTheRight) {
  const struct {
    Vec3 to;
    float yaw, bearing;
  } cases[] = {
      {{0, 0, 10}, 0, 0},    {{10, 0, 0}, 0, 90},   {{-10, 0, 0}, 0, -90}, {{10, 0, 10}, 0, 45},
      {{10, 0, 0}, 90, 0},   {{0, 0, 10}, 90, -90}, {{0, 5, 10}, 0, 0},
  };
  for (auto c : cases)
    EXPECT_NEAR(AICarSteering::Bearing({0, 0, 0}, c.to, c.yaw), c.bearing, 1e-3f) << c.to.x << "," << c.to.z << " yaw " << c.yaw;
  // Straight behind may come out as 180 or -180, so only the size is checked.
  EXPECT_NEAR(std::fabs(AICarSteering::Bearing({0, 0, 0}, {0, 0, -10}, 0)), 180.0f, 1e-3f);
}

// The fan starts at minus half the angle and has no ray at its right end: 80 degrees in steps of
// 20 give -40 to 20. The weight is the ray's angle over 40, so the centre ray weighs 0.
TEST(AICarSteeringTest, VisionRaysAndTheirWeights) {
  ASSERT_EQ(AICarVision::RayCount(80, 20), 4);
  const float angles[] = {-40, -20, 0, 20}, weights[] = {-1, -0.5f, 0, 0.5f};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(AICarVision::RayAngle(k, 80, 20), angles[k]);
    EXPECT_EQ(AICarVision::RayWeight(k, 80, 20), weights[k]);
  }
}

struct InputCase {
  const char* name;
  float steer;
  // Distances run left to right, in the order of the ray angles -40, -20, 0, 20.
  std::vector<float> rays;  // -1: nothing seen
  float speed, prevHorizontal;
  float horizontal, acceleration, rayHorizontal;
};

TEST(AICarSteeringTest, InputsFromBearingAndVision) {
  const std::vector<float> none{-1, -1, -1, -1};
  // Steering is the bearing over 20, clamped to 1, and the pedal is 1 - 2 * |steering| * speed /
  // 80: 10 degrees at speed 20 gives 0.5 and 0.75. The centre ray has no side of its own, so it
  // follows the previous steering: at 15 it adds 0.25 * (1 - 15 / 30) = 0.125 to the right after
  // 0.3, but pushes left after 0.
  const InputCase cases[] = {
      {"straight ahead", 0, none, 20, 0, 0, 1, 0},
      {"10 degrees right", 10, none, 20, 0, 0.5f, 1 - 2 * 0.5f * 20 / 80, 0},
      {"saturates from 20 degrees", 90, none, 40, 0, 1, 0, 0},
      {"left", -30, none, 0, 0, -1, 1, 0},
      {"over the top speed no pedal", 0, none, 90, 0, 0, 0, 0},
      {"obstacle on the right ray", 0, {-1, -1, -1, 7}, 10, 0, -0.6f, 1 - 2 * 0.6f * 10 / 80, -0.6f},
      {"obstacle far left", 0, {3, -1, -1, -1}, 10, 0, 0.1f, 1 - 2 * 0.1f * 10 / 80, 0.1f},
      {"obstacle near left", 0, {-1, 12, -1, -1}, 10, 0, 0.6f, 1 - 2 * 0.6f * 10 / 80, 0.6f},
      {"centre at 15, turning right", 0, {-1, -1, 15, -1}, 10, 0.3f, 0.125f, (1 - 2 * 0.125f * 10 / 80) * 0.5f, 0.125f},
      {"centre at 8 slows to a tenth", 0, {-1, -1, 8, -1}, 10, 0, -0.25f * (1 - 8 / 30.0f),
       (1 - 2 * 0.25f * (1 - 8 / 30.0f) * 10 / 80) * 0.1f, -0.25f * (1 - 8 / 30.0f)},
      {"centre at 3 slows to a tenth", 0, {-1, -1, 3, -1}, 10, 0, -0.25f * 0.9f, (1 - 2 * 0.225f * 10 / 80) * 0.1f,
       -0.225f},
  };
  AICarVehicleConfig config;
  for (const InputCase& c : cases) {
    SCOPED_TRACE(c.name);
    AICarInputs in;
    in.Speed = c.speed;
    in.InputHorizontal = c.prevHorizontal;
    AICarSteering::Calculate(in, config, c.steer, c.rays, 80, 20, 0.02f);
    EXPECT_NEAR(in.InputHorizontal, c.horizontal, 1e-5f);
    EXPECT_NEAR(in.InputAcceleration, c.acceleration, 1e-5f);
    EXPECT_NEAR(in.RaycastHorizontalAdjustment, c.rayHorizontal, 1e-5f);
    // One step of 0.02 s is far below the two seconds a blockage must last, even with the centre
    // ray at 3.
    EXPECT_FALSE(in.WantToReverse);
  }
}

TEST(AICarSteeringTest, CentreRaySpeedShareBeforeTheFloor) {
  const struct {
    float r, share;
  } cases[] = {{3, -0.05f}, {8, 8 / 15.0f - 0.5f}, {5, 0}, {30, 1}};
  AICarVehicleConfig config;
  for (auto c : cases) {
    AICarInputs in;
    in.WantToReverse = true;  // reversing keeps the share as computed
    in.WantToReverseTimer = 5;
    AICarSteering::Calculate(in, config, 0, {-1, -1, c.r, -1}, 80, 20, 0.02f);
    EXPECT_NEAR(in.RaycastSpeedAdjustment, c.share, 1e-5f) << c.r;
  }
}

// A blockage held for two seconds reverses the car with mirrored steering for as long as it
// lasts and five seconds after; then a cool-down of eight seconds climbs back to zero.
TEST(AICarSteeringTest, ReversesOutOfABlockageThenCoolsDown) {
  AICarVehicleConfig config;
  AICarInputs in;
  const float dt = 0.1f;
  const std::vector<float> blocked{-1, -1, 4, -1}, clear{-1, -1, -1, -1};
  int steps = 0;
  // The step limit ends the loop if reversing never starts, so the check below fails instead of
  // hanging.
  while (!in.WantToReverse && steps < 100) {
    AICarSteering::Calculate(in, config, 10, blocked, 80, 20, dt);
    ++steps;
  }
  EXPECT_NEAR(steps, 20, 1);  // two seconds
  EXPECT_EQ(in.InputAcceleration, -0.2f);
  EXPECT_NEAR(in.InputHorizontal, -0.5f, 1e-5f);  // 10 degrees right, mirrored
  // Three more seconds of blockage leave the timer at 5, because it does not run down while the
  // way is blocked.
  for (int i = 0; i < 30; ++i) AICarSteering::Calculate(in, config, 10, blocked, 80, 20, dt);
  EXPECT_TRUE(in.WantToReverse);
  EXPECT_EQ(in.WantToReverseTimer, 5.0f);
  // Moving again and nothing ahead: five more seconds of reversing.
  in.Speed = -8;
  int after = 0;
  while (in.WantToReverse && after < 200) {
    AICarSteering::Calculate(in, config, 10, clear, 80, 20, dt);
    ++after;
  }
  EXPECT_NEAR(after * dt, 5.1f, 0.11f);
  // The step that ends the reversing also sets the cool-down and already gives a forward pedal.
  EXPECT_EQ(in.WantToReverseTimer, -8.0f);
  EXPECT_GT(in.InputAcceleration, 0.0f);
  in.Speed = 20;
  // Forty steps of 0.1 s raise the timer from -8 to -4; the next sixty would pass zero by two
  // seconds, but it stops there exactly.
  for (int i = 0; i < 40; ++i) AICarSteering::Calculate(in, config, 0, clear, 80, 20, dt);
  EXPECT_NEAR(in.WantToReverseTimer, -4.0f, 1e-3f);
  for (int i = 0; i < 60; ++i) AICarSteering::Calculate(in, config, 0, clear, 80, 20, dt);
  EXPECT_EQ(in.WantToReverseTimer, 0.0f);
}

TEST(AICarSteeringTest, StandingStillWithThePedalDownCountsAsStuck) {
  AICarVehicleConfig config;
  AICarInputs in;
  in.InputAcceleration = 1;
  in.Speed = 2;
  // No ray sees anything, so low speed under a full pedal is the only cause; 25 steps make 2.5 s,
  // past the two-second limit.
  for (int i = 0; i < 25; ++i) AICarSteering::Calculate(in, config, 0, {-1, -1, -1, -1}, 80, 20, 0.1f);
  EXPECT_TRUE(in.WantToReverse);
}

TEST(AICarSteeringTest, DefaultSteeringFactorIsNineTenthsAtAnySpeed) {
  AICarVehicleConfig config;
  for (float share : {0.0f, 0.3f, 0.7f, 0.9f, 1.0f}) EXPECT_NEAR(AICarWheelDrive::SteerFactor(share, config), 0.9f, 1e-6f);
  // The lowered limit holds at both ends of the share, not only at full speed.
  config.MaxSteerLimit = 0.2f;
  EXPECT_NEAR(AICarWheelDrive::SteerFactor(1.0f, config), 0.2f, 1e-6f);
  EXPECT_NEAR(AICarWheelDrive::SteerFactor(0.0f, config), 0.2f, 1e-6f);
}

}  // namespace
}  // namespace kerb::test
