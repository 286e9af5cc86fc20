// The drive model on the real physics: Move's torque table, the steering limit, the speed cap,
// the steer helper, the gearbox, downforce and traction, the garage rules.
#include <gtest/gtest.h>

#include <cmath>

#include "VehicleTestScene.h"

#include "engine/base/Json.h"

namespace kerb::test {
namespace {

// A car on the ground in a named scene, with its first step already taken. A test that must change
// something before the controller starts cannot use this and builds its own world.
struct Scene {
  World world;
  TestCar car;
  explicit Scene(const TestCarOptions& o = {}, const std::string& sceneName = "MainLevel") {
    // The scene is empty and is loaded for its name, which the controller's garage and bus rules
    // depend on. It has to be in place before the step that starts the car.
    world.LoadSceneJson(sceneName, R"({"objects": []})");
    MakeGround(world);
    car = MakeTestCar(world, o);
    world.Step(1.0f / 60.0f);  // starts: centre of mass, handbrake torque, gear routine
  }
};

// One row of the torque table: the inputs to Move and the torques expected at the four wheels,
// front pair first.
struct MoveCase {
  const char* name;
  CarDriveType drive;
  float accel, footbrake, handbrake;
  float motor[4];  // expected; NaN: the value the wheel had before (left alone)
  float brake[4];
};

TEST(CarControllerTest, MoveSetsWheelTorquesByTheTable) {
  // NaN marks a wheel that Move must not touch. It cannot clash with a real torque, but it does
  // not equal itself either, so the check below needs isnan.
  const float keep = std::nanf("");
  // The engine torque is shared among the driven wheels and then multiplied by the gear ratio:
  // 1400 / 4 * 4 = 1400 at each of four wheels, or 1400 / 2 * 4 = 2800 at each of two.
  const float q4 = 1400.0f / 4 * 4.0f, q2 = 1400.0f / 2 * 4.0f;  // gear 0 ratio 4
  // Three rules show in these rows. Throttle writes to the driven wheels only, but with no
  // throttle every motor goes to 0. A negative footbrake is reverse: it sets -140 times its amount
  // on all four wheels whatever the drive type, without the gear ratio, and wins over throttle.
  // The handbrake scales its torque on the rear pair and clamps at 1.
  const std::vector<MoveCase> cases = {
      {"4wd throttle", CarDriveType::FourWheelDrive, 1, 0, 0, {q4, q4, q4, q4}, {0, 0, 0, 0}},
      {"fwd throttle leaves rear motor", CarDriveType::FrontWheelDrive, 1, 0, 0, {q2, q2, keep, keep}, {0, 0, 0, 0}},
      {"rwd throttle leaves front motor", CarDriveType::RearWheelDrive, 1, 0, 0, {keep, keep, q2, q2}, {0, 0, 0, 0}},
      {"half throttle 4wd", CarDriveType::FourWheelDrive, 0.5f, 0, 0, {q4 / 2, q4 / 2, q4 / 2, q4 / 2}, {0, 0, 0, 0}},
      {"positive footbrake counts as 0", CarDriveType::FourWheelDrive, 0, 1, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"reverse fwd", CarDriveType::FrontWheelDrive, 0, -1, 0, {-140, -140, -140, -140}, {0, 0, 0, 0}},
      {"reverse rwd", CarDriveType::RearWheelDrive, 0, -1, 0, {-140, -140, -140, -140}, {0, 0, 0, 0}},
      {"reverse 4wd overrides throttle", CarDriveType::FourWheelDrive, 1, -1, 0, {-140, -140, -140, -140}, {0, 0, 0, 0}},
      {"half reverse", CarDriveType::FourWheelDrive, 0, -0.5f, 0, {-70, -70, -70, -70}, {0, 0, 0, 0}},
      {"handbrake holds rear only", CarDriveType::FourWheelDrive, 0, 0, 1, {0, 0, 0, 0}, {0, 0, kFloatMax, kFloatMax}},
      {"half handbrake, no throttle zeroes every motor", CarDriveType::RearWheelDrive, 0, 0, 0.5f, {0, 0, 0, 0}, {0, 0, kFloatMax / 2, kFloatMax / 2}},
      {"handbrake over 1 clamps", CarDriveType::FourWheelDrive, 0, 0, 5, {0, 0, 0, 0}, {0, 0, kFloatMax, kFloatMax}},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new car for each row, so traction control or a gear change from one row cannot alter the
    // torque in the next.
    Scene s({.drive = c.drive});
    for (int i = 0; i < 4; ++i) {
      // 77 and 55 are values Move would not produce here. A motor still at 77 was left alone,
      // while a brake still at 55 fails, as brakes are written in every row.
      s.car.wheels[i]->motorTorque = 77;
      s.car.wheels[i]->brakeTorque = 55;
    }
    s.car.car->Move(0, c.accel, c.footbrake, c.handbrake, false);
    for (int i = 0; i < 4; ++i) {
      float expectMotor = std::isnan(c.motor[i]) ? 77.0f : c.motor[i];
      EXPECT_FLOAT_EQ(s.car.wheels[i]->motorTorque, expectMotor) << "wheel " << i;
      EXPECT_FLOAT_EQ(s.car.wheels[i]->brakeTorque, c.brake[i]) << "wheel " << i;
    }
  }
}

TEST(CarControllerTest, AShortGearRatioListIsReportedAndItsMissingGearsDriveAtOne) {
  Log::Clear();
  World world;
  world.LoadSceneJson("MainLevel", R"({"objects": []})");
  MakeGround(world);
  TestCar t = MakeTestCar(world);
  // Set before the first step because the list is checked when the car starts.
  t.car->gearRatio = {3.0f, 2.0f};
  world.Step(1.0f / 60.0f);
  EXPECT_TRUE(Log::Contains("gearRatio needs 5 entries, has 2"));
  struct Case {
    int gear;
    float ratio;
  };
  // The list covers gears 0 and 1; gears 2 and 4 lie past its end and fall back to a ratio of 1
  // without reading out of range.
  for (const Case& c : std::vector<Case>{{0, 3}, {1, 2}, {2, 1}, {4, 1}}) {
    t.car->m_GearNum = c.gear;
    t.car->ApplyDrive(1, 0);
    // The torque is read from the car because traction control may have changed it. At 1400 the
    // four rows would give 1050, 700, 350 and 350 per wheel.
    EXPECT_FLOAT_EQ(t.wheels[0]->motorTorque, t.car->m_CurrentTorque / 4 * c.ratio) << c.gear;
  }
}

TEST(CarControllerTest, InputsAreClampedAndConverted) {
  Scene s;
  // Steering 3 is cut to 1 and gives the full 25 degrees, and throttle 2 is cut to 1. The
  // footbrake of -4 is cut to -1 and reported by BrakeInput as a positive 1.
  s.car.car->Move(3, 2, -4, 0, false);
  EXPECT_FLOAT_EQ(s.car.car->AccelInput(), 1);
  EXPECT_FLOAT_EQ(s.car.car->BrakeInput(), 1);
  EXPECT_FLOAT_EQ(s.car.car->CurrentSteerAngle(), 25);
  // Values on the wrong side become 0: a negative throttle and a positive footbrake both count as
  // no input.
  s.car.car->Move(-3, -1, 0.5f, 0, false);
  EXPECT_FLOAT_EQ(s.car.car->AccelInput(), 0);
  EXPECT_FLOAT_EQ(s.car.car->BrakeInput(), 0);
  EXPECT_FLOAT_EQ(s.car.car->CurrentSteerAngle(), -25);
  EXPECT_FLOAT_EQ(s.car.wheels[0]->steerAngle, -25);
  EXPECT_FLOAT_EQ(s.car.wheels[1]->steerAngle, -25);
  // Steering goes to the front pair, wheels 0 and 1, and the rear wheels stay straight.
  EXPECT_FLOAT_EQ(s.car.wheels[2]->steerAngle, 0);
}

// Nothing is called here besides the step in Scene's constructor, so these values come from the
// controller's start. The table test above depends on them: a handbrake of 1 gives kFloatMax and
// the throttle rows begin from full engine torque.
TEST(CarControllerTest, HandbrakeTorqueBecomesFloatMaximumAtStart) {
  Scene s;
  EXPECT_EQ(s.car.car->HandbrakeTorque, kFloatMax);
  EXPECT_FLOAT_EQ(s.car.car->m_CurrentTorque, s.car.car->EngineTorque);
  EXPECT_EQ(s.car.body->centerOfMass(), (Vec3{0, -0.3f, 0}));
}

TEST(CarControllerTest, SteeringLimitShrinksWithSpeedDownToTheFloor) {
  struct Case {
    float maxSteer, mph, limit;
  };
  const float floorAngle = CarController::kMinimumSteerAngle;
  // The limit drops by one degree for every 3 mph: 25 - 30 / 3 = 15 and 25 - 60 / 3 = 5. At 75 mph
  // the sum reaches 0, and the floor takes over. A maximum of 2, already under the floor, is not
  // raised to it and stays 2 even at 90 mph.
  const std::vector<Case> cases = {{25, 0, 25},          {25, 30, 15},         {25, 60, 5},
                                   {25, 66, floorAngle}, {25, 75, floorAngle}, {25, 120, floorAngle},
                                   {35, 60, 15},         {2, 0, 2},            {2, 90, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxSteer << " at " << c.mph);
    Scene s;
    s.car.car->MaxSteerInput = c.maxSteer;
    // Speeds are given in mph, but the body works in metres per second.
    s.car.body->SetVelocity({0, 0, c.mph / CarController::kMphPerMetrePerSecond});
    s.car.car->Move(1, 0, 0, 0, false);
    EXPECT_NEAR(s.car.car->MaximumSteerAngle, c.limit, 1e-3f);
    // Full right lock never turns into a left turn, however fast.
    EXPECT_NEAR(s.car.wheels[0]->steerAngle, c.limit, 1e-3f);
    EXPECT_GT(s.car.wheels[0]->steerAngle, 0);
    // Part steering scales the reduced limit, not the full one: half left at 30 mph is -0.5 * 15 =
    // -7.5 degrees.
    s.car.car->Move(-0.5f, 0, 0, 0, false);
    EXPECT_NEAR(s.car.wheels[1]->steerAngle, -0.5f * c.limit, 1e-3f);
  }
}

TEST(CarControllerTest, TopSpeedIsCappedInEitherUnit) {
  struct Case {
    SpeedType unit;
    float top;
    Vec3 velocity;
    float expected;  // m/s after the cap
  };
  // 200 km/h is 55.6 m/s, so 60 is cut and 50 passes. 100 mph is 44.7 m/s, so 44 passes. The
  // diagonal (60, 0, 80) has length 100 and is cut to 89.4, which shows that the cap works on the
  // whole speed, not on one axis.
  const std::vector<Case> cases = {
      {SpeedType::KPH, 200, {0, 0, 60}, 200 / 3.6f},
      {SpeedType::KPH, 200, {0, 0, 50}, 50},
      {SpeedType::MPH, 200, {60, 0, 80}, 200 / 2.23693629f},
      {SpeedType::MPH, 100, {0, 0, 50}, 100 / 2.23693629f},
      {SpeedType::MPH, 100, {0, 0, 44}, 44},
  };
  for (const Case& c : cases) {
    Scene s;
    s.car.car->m_SpeedType = c.unit;
    s.car.car->m_Topspeed = c.top;
    s.car.body->SetVelocity(c.velocity);
    s.car.car->CapSpeed();
    Vec3 v = s.car.body->velocity();
    EXPECT_NEAR(v.Length(), c.expected, 1e-3f);
    // The cap may shorten the velocity but not turn it, so the dot product of the two directions
    // stays 1.
    EXPECT_NEAR(Dot(v.Normalized(), c.velocity.Normalized()), 1.0f, 1e-5f);
  }
}

TEST(CarControllerTest, SteerHelperTurnsTheVelocityByTheYawChange) {
  Scene s;
  StepFrames(s.world, 30);  // settle: all four wheels on the ground
  s.car.car->m_SteerHelper = 1;
  float yaw = s.car.root->transform().eulerAngles().y;
  // Pretends that the car has turned 5 degrees since the last call. At full help the velocity must
  // turn by the same 5 degrees.
  s.car.car->m_OldRotation = yaw - 5;
  s.car.body->SetVelocity({0, 0, 10});
  s.car.car->SteerHelper();
  Vec3 v = s.car.body->velocity();
  EXPECT_NEAR(SignedAngle({0, 0, 1}, v, Vec3::Up()), 5, 0.05f);
  // The yaw is stored on each grounded call, so the next one measures only the turn made since.
  EXPECT_FLOAT_EQ(s.car.car->m_OldRotation, yaw);
}

TEST(CarControllerTest, SteerHelperSkipsTheYawWrapButRecordsIt) {
  Scene s;
  StepFrames(s.world, 30);
  s.car.car->m_SteerHelper = 1;
  // The transform and the body are both turned, so the controller reads 359 degrees whichever of
  // them it asks.
  s.car.root->transform().SetRotation(Quat::Euler(0, 359, 0));
  s.car.body->SetRotation(Quat::Euler(0, 359, 0));
  // From 1 to 359 is a turn of 2 degrees across north, but plain subtraction gives 358. Such a
  // jump must not swing the velocity, yet 359 is stored, so that the following call works from the
  // right yaw.
  s.car.car->m_OldRotation = 1;
  s.car.body->SetVelocity({0, 0, 10});
  s.car.car->SteerHelper();
  EXPECT_NEAR(s.car.body->velocity().x, 0, 1e-4f);
  EXPECT_NEAR(s.car.car->m_OldRotation, 359, 1e-3f);
}

TEST(CarControllerTest, SteerHelperDoesNothingWhileAWheelIsAirborne) {
  Scene s({.at = {0, 20, 0}});
  s.car.car->m_SteerHelper = 1;
  // It must still be 350 afterwards. In the air the helper leaves before it stores the yaw, unlike
  // in the wrap case above, where it stores the yaw and skips only the turn.
  s.car.car->m_OldRotation = 350;  // anything the yaw is not
  s.car.body->SetVelocity({0, 0, 10});
  s.car.car->SteerHelper();
  EXPECT_FLOAT_EQ(s.car.car->m_OldRotation, 350);
  EXPECT_NEAR(s.car.body->velocity().x, 0, 1e-4f);
}

TEST(CarControllerTest, GearShiftBoundariesAreExclusive) {
  struct Case {
    int gear;
    float f;
    int shift;
  };
  // Five gears share the speed range, so gear g holds from 0.2 * g to 0.2 * (g + 1), both ends
  // included. Exactly 0.2 shifts neither gear 0 up nor gear 1 down, which keeps the box from
  // flapping at a boundary. Gear 0 cannot go down, even at -0.5, and gear 4 cannot go up, even at
  // 1.5.
  const std::vector<Case> cases = {
      {0, 0.0f, 0},  {0, 0.2f, 0},  {0, 0.2001f, 1}, {1, 0.2f, 0},  {1, 0.1999f, -1}, {1, 0.4f, 0},
      {1, 0.41f, 1}, {4, 0.8f, 0},  {4, 0.79f, -1},  {4, 1.5f, 0},  {0, -0.5f, 0},    {3, 0.81f, 1},
  };
  Scene s;
  for (const Case& c : cases) {
    s.car.car->m_GearNum = c.gear;
    EXPECT_EQ(s.car.car->GearShiftFor(c.f), c.shift) << "gear " << c.gear << " at " << c.f;
  }
}

TEST(CarControllerTest, GearboxClimbsToFourthAndBackDownToZero) {
  Scene s;
  // With gravity off and the velocity set again before each step, the gear depends on the chosen
  // speed and not on how the car rolls.
  s.car.body->useGravity = false;
  auto hold = [&](float mph, float seconds) {
    // Starts outside the range of gears, so the first frame sets both ends.
    int minGear = 99, maxGear = -99;
    for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
      s.car.body->SetVelocity({0, 0, mph / CarController::kMphPerMetrePerSecond});
      s.world.Step(1.0f / 60.0f);
      minGear = std::min(minGear, s.car.car->m_GearNum);
      maxGear = std::max(maxGear, s.car.car->m_GearNum);
    }
    return std::pair{minGear, maxGear};
  };
  // 199 of 200 mph is 0.995, inside the top gear's band. Six seconds leaves room for four shifts
  // with their delays.
  auto up = hold(199, 6);  // just under the top speed of 200 mph
  EXPECT_EQ(up.second, 4);
  EXPECT_GE(up.first, 0);
  // Once in top gear the box has to stay there: both the lowest and the highest gear seen are 4.
  auto fast = hold(199, 2);
  EXPECT_EQ(fast.first, 4);
  EXPECT_EQ(fast.second, 4);
  auto down = hold(0, 4);
  EXPECT_EQ(down.first, 0);
  EXPECT_LE(down.second, 4);
  EXPECT_EQ(s.car.car->m_GearNum, 0);
}

TEST(CarControllerTest, UpShiftDimsTheEngineAndRaisesTheGearFlagForTheShiftDelay) {
  Scene s;
  Animator* anim = AddGearAnimator(s.car);
  s.car.body->useGravity = false;
  int dimmedFrames = 0, flaggedFrames = 0;
  // Ends on the frame in which the gear number changes. It stays 0 through the shift delay, so the
  // frames counted here are those of the shift itself; 60 is a limit in case no shift comes.
  for (int i = 0; i < 60 && s.car.car->m_GearNum == 0; ++i) {
    s.car.body->SetVelocity({0, 0, 60 / CarController::kMphPerMetrePerSecond});  // 0.3 of 200 mph
    s.world.Step(1.0f / 60.0f);
    // 0.3 is the up-shift volume, while a down-shift uses 0.7, so an exact comparison tells them
    // apart. The source is checked first because it may not be there yet.
    if (s.car.audio->audioSource && s.car.audio->audioSource->volume == 0.3f) ++dimmedFrames;
    if (anim->GetBool("Gear")) ++flaggedFrames;
  }
  // GearShiftDelay 0.3 s at 60 frames a second.
  EXPECT_NEAR(dimmedFrames, 18, 1);
  // Sound and animation flag belong to the same shift: they go on together and are both back to
  // normal once gear 1 is in.
  EXPECT_EQ(flaggedFrames, dimmedFrames);
  EXPECT_EQ(s.car.car->m_GearNum, 1);
  EXPECT_FLOAT_EQ(s.car.audio->audioSource->volume, 1.0f);
  EXPECT_FALSE(anim->GetBool("Gear"));
}

TEST(CarControllerTest, DownShiftDimsTheEngineForOneFrame) {
  Scene s;
  s.car.body->useGravity = false;
  s.car.car->m_GearNum = 3;
  std::vector<int> gears;
  int dimmedFrames = 0;
  for (int i = 0; i < 120; ++i) {
    // From gear 3 this speed calls for gear 1, which takes two separate down-shifts.
    s.car.body->SetVelocity({0, 0, 50 / CarController::kMphPerMetrePerSecond});  // 0.25: gear 1's band
    s.world.Step(1.0f / 60.0f);
    if (s.car.audio->audioSource->volume == 0.7f) ++dimmedFrames;
    // Notes a gear only when it differs from the last one, so the list shows the order of shifts
    // without repeats.
    if (gears.empty() || gears.back() != s.car.car->m_GearNum) gears.push_back(s.car.car->m_GearNum);
  }
  EXPECT_EQ(gears, (std::vector<int>{3, 2, 1}));  // one gear per pass
  // One dimmed frame for 3 to 2 and one for 2 to 1. A down-shift has no long delay, unlike an
  // up-shift.
  EXPECT_EQ(dimmedFrames, 2);
}

TEST(CarControllerTest, RevsSweepWithinEachGear) {
  struct Case {
    int gear;
    float gearFactor;
    float revs;
  };
  // A gear starts its sweep at 1 - (1 - g / 5)^2 and ends at 1. Gear 1 starts at 1 - 0.64 = 0.36,
  // gear 2 at 0.64 and gear 4 at 0.96; halfway through gear 4 gives 0.98. Higher gears therefore
  // sweep a narrower range.
  const std::vector<Case> cases = {{0, 0, 0}, {0, 1, 1}, {1, 0, 0.36f}, {2, 0, 0.64f}, {4, 0, 0.96f}, {4, 0.5f, 0.98f}};
  Scene s;
  for (const Case& c : cases) {
    s.car.car->m_GearNum = c.gear;
    s.car.car->m_GearFactor = c.gearFactor;
    s.car.body->SetVelocity({0, 0, c.gearFactor * 0.2f * (c.gear + 1) * 200 / CarController::kMphPerMetrePerSecond});
    // A speed right in the gear's band keeps the smoothed factor where it is.
    s.car.car->CalculateRevs();
    EXPECT_NEAR(s.car.car->Revs(), c.revs, 0.02f) << "gear " << c.gear;
  }
  // CurveFactor is 1 - (1 - x)^2, so 0.5 gives 0.75. ULerp does not clamp: 2 + 1.5 * (4 - 2) = 5
  // lies past its end value.
  EXPECT_FLOAT_EQ(CarController::CurveFactor(0.5f), 0.75f);
  EXPECT_FLOAT_EQ(CarController::ULerp(2, 4, 1.5f), 5);
}

TEST(CarControllerTest, TractionControlStepsTheTorqueByTenPerWheel) {
  Scene s;
  s.car.car->m_SlipLimit = 0.3f;
  struct Case {
    float start, slip, expected;
  };
  // Slip at or above the limit takes 10 off, so exactly 0.3 turns 1400 into 1390. Below the limit
  // 10 is added, but never past the engine torque: 1395 becomes 1400. The reduction applies only
  // while the torque is not negative, so 5 drops to -5 and -5 then rises to 5 despite the high
  // slip.
  const std::vector<Case> cases = {{1400, 0.3f, 1390}, {1400, 0.1f, 1400}, {1395, 0.1f, 1400},
                                   {5, 0.5f, -5},      {-5, 0.5f, 5},      {100, 0.29f, 110}};
  for (const Case& c : cases) {
    s.car.car->m_CurrentTorque = c.start;
    s.car.car->AdjustTorque(c.slip);
    EXPECT_FLOAT_EQ(s.car.car->m_CurrentTorque, c.expected) << c.start << " at slip " << c.slip;
  }
}

TEST(CarControllerTest, FullThrottleDrivesForwardAndReverseDrivesBack) {
  Scene s;
  s.car.car->m_SlipLimit = 0.3f;  // the default 0 takes torque away at any slip
  // Lets the car drop onto its wheels first, since drive torque needs contact with the ground.
  StepFrames(s.world, 20);
  // Signed speed along the car's nose: negative means it is moving backwards.
  auto forward = [&] { return Dot(s.car.body->velocity(), s.car.root->transform().forward()); };
  auto drive = [&](float accel, float footbrake, int frames) {
    for (int i = 0; i < frames; ++i) {
      // Controls are applied before each step, as a driver's input would be. The last argument
      // follows the footbrake, so it is true while reversing.
      s.car.car->Move(0, accel, footbrake, 0, footbrake < 0);
      s.world.Step(1.0f / 60.0f);
    }
  };
  drive(1, 0, 180);
  float fast = forward();
  EXPECT_GT(fast, 10.0f);
  // Reverse torque works against the forward roll: about 4 x 140 N m / 0.35 m on 1,500 kg.
  drive(0, -1, 60);
  // 4 * 140 / 0.35 = 1,600 N on 1,500 kg is 1.07 m/s^2, and 60 frames hold it for one second. The
  // tolerance covers rolling losses and tyre slip.
  EXPECT_NEAR(fast - forward(), 1.07f, 0.3f);
  EXPECT_LT(forward(), fast);
  EXPECT_EQ(s.car.car->m_GearNum, 1);  // 0.2 of the 200 mph scale passed

  // From standstill the same request drives backwards.
  Scene still;
  StepFrames(still.world, 20);
  for (int i = 0; i < 180; ++i) {
    still.car.car->Move(0, 0, -1, 0, true);
    still.world.Step(1.0f / 60.0f);
  }
  // Three seconds at that same 1.07 m/s^2 would give about -3.2 m/s, so -2 leaves room for losses.
  EXPECT_LT(Dot(still.car.body->velocity(), still.car.root->transform().forward()), -2.0f);
  EXPECT_EQ(still.car.car->m_GearNum, 0);
}

TEST(CarControllerTest, DownforcePressesTheCarIntoItsSprings) {
  // Runs a complete scene for one downforce and returns the height at which the body ends up, so
  // the two runs differ in nothing else.
  auto settledHeight = [](float downforce) {
    Scene s;
    s.car.body->useGravity = true;
    s.car.car->m_Downforce = downforce;
    s.car.car->m_Topspeed = 1000;
    for (int i = 0; i < 120; ++i) {
      // Holds the forward speed at 30 but keeps the body's own vertical speed. Overwriting that
      // too would stop the springs from settling.
      s.car.body->SetVelocity({0, s.car.body->velocity().y, 30});
      s.car.car->AddDownForce();
      s.world.Step(1.0f / 60.0f);
    }
    return s.car.root->transform().position().y;
  };
  // With downforce the car has to ride at least 5 cm lower.
  EXPECT_LT(settledHeight(400), settledHeight(0) - 0.05f);
}

TEST(CarControllerTest, GarageScenesHoldTheVehicle) {
  struct Case {
    std::string scene;
    std::string garageName;
    bool controllable;
    bool presentation;
  };
  // Two separate rules. Both names that contain "Garage" take control away, even "Garage Car",
  // which differs from GarageSceneName. "Showroom" matches GarageSceneName exactly and gets the
  // presentation look, but can still be driven.
  const std::vector<Case> cases = {
      {"Garage Car", "Garage_", false, true},
      {"Garage_", "Garage_", false, true},
      {"Showroom", "Showroom", true, true},
      {"MainLevel", "Garage_", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    World world;
    world.LoadSceneJson(c.scene, R"({"objects": []})");
    MakeGround(world);
    TestCar t = MakeTestCar(world);
    GameObject* helper = world.CreateObject("Helper", t.root);
    t.car->helper = helper;
    // The name, the helper and the animator are set before the first step, when the controller
    // applies the garage rules.
    t.car->GarageSceneName = c.garageName;
    Animator* anim = AddGearAnimator(t);
    world.Step(1.0f / 60.0f);
    world.Step(1.0f / 60.0f);
    // In a presentation scene the animator is sent to "Null", and the engine sound and the helper
    // are switched off.
    EXPECT_EQ(anim->currentStateName(), c.presentation ? "Null" : "Drive");
    EXPECT_EQ(t.car->canControll, c.controllable);
    EXPECT_EQ(t.audio->enabled(), !c.presentation);
    EXPECT_EQ(helper->activeSelf(), !c.presentation);
    // Asks for full throttle and full right. A held car must ignore both and keep its motors at 0,
    // its wheels straight and a brake torque of 10000 on all four.
    t.car->Move(1, 1, 0, 0, false);
    for (int i = 0; i < 4; ++i) {
      if (!c.controllable) {
        EXPECT_FLOAT_EQ(t.wheels[i]->motorTorque, 0);
        EXPECT_FLOAT_EQ(t.wheels[i]->brakeTorque, 10000);
        EXPECT_FLOAT_EQ(t.wheels[i]->steerAngle, 0);
      } else {
        EXPECT_GT(t.wheels[i]->motorTorque, 0);
      }
    }
  }
}

TEST(CarControllerTest, GarageVehicleStillRunsItsGearbox) {
  World world;
  world.LoadSceneJson("Garage Truck", R"({"objects": []})");
  TestCar t = MakeTestCar(world);
  t.body->useGravity = false;
  for (int i = 0; i < 90; ++i) {
    // 60 of 200 mph is 0.3, above gear 0's band. The gearbox goes by speed, so it shifts even
    // though a garage scene takes the driver's control away. With gravity off no ground is needed.
    t.body->SetVelocity({0, 0, 60 / CarController::kMphPerMetrePerSecond});
    world.Step(1.0f / 60.0f);
  }
  EXPECT_GE(t.car->m_GearNum, 1);
}

TEST(CarControllerTest, ReverseAlarmIsHandedOnOrMissedInBusScenes) {
  struct Case {
    std::string scene;
    bool alarm;
    bool logged;
  };
  // The missing alarm is reported only in the bus scene. The same car without an alarm in
  // MainLevel logs nothing, and where there is an alarm it is handed to the drive model.
  const std::vector<Case> cases = {{"BusLevel", false, true}, {"BusLevel", true, false}, {"MainLevel", false, false}};
  for (const Case& c : cases) {
    // The log is shared between worlds, so a message from the previous case would otherwise be
    // found again.
    Log::Clear();
    World world;
    world.LoadSceneJson(c.scene, R"({"objects": []})");
    TestCar t = MakeTestCar(world, {.withAlarm = c.alarm});
    world.Step(1.0f / 60.0f);
    EXPECT_EQ(Log::Contains("Please add reverse alarm audio source on CarAudio component"), c.logged) << c.scene;
    EXPECT_EQ(t.car->reverseAlram.get(), c.alarm ? t.alarm : nullptr);
  }
}

TEST(CarControllerTest, WheelModelsFollowTheWheelPoses) {
  Scene s;
  StepFrames(s.world, 30);
  for (int i = 0; i < 4; ++i) {
    Vec3 p;
    Quat q;
    s.car.wheels[i]->GetWorldPose(p, q);
    // The controller copies each wheel's physics pose to its model, so after a step the two may
    // differ by less than a millimetre.
    Vec3 model = s.car.car->Wheel_Transforms[static_cast<size_t>(i)]->transform().position();
    EXPECT_LT(Distance(p, model), 1e-3f) << i;
  }
}

TEST(CarControllerTest, SteeringWheelModelTurnsSixTimesTheOtherWay) {
  Scene s;
  GameObject* sw = s.world.CreateObject("SteeringWheel", s.car.root);
  s.car.car->SteeringWheelTransform = sw;
  s.car.car->Move(1, 0, 0, 0, false);  // 25 degrees right at standstill
  s.world.Step(1.0f / 60.0f);
  s.car.car->Move(1, 0, 0, 0, false);
  s.world.Step(1.0f / 60.0f);
  // Takes out the car's own rotation, leaving the turn of the steering wheel relative to the car.
  Quat relative = s.car.root->transform().rotation().Inverse() * sw->transform().rotation();
  Vec3 right = relative * Vec3::Right();
  // 25 degrees at the road wheels makes -6 * 25 = -150 here. That is still inside the -180 to 180
  // that a signed angle can tell apart.
  EXPECT_NEAR(SignedAngle(Vec3::Right(), right, Vec3::Forward()), -6 * s.car.wheels[0]->steerAngle, 0.5f);
}

}  // namespace
}  // namespace kerb::test
