// Ray-cast wheels on a real Bullet body: equilibrium, drive, brake, steer, slide, extreme
// inputs and heavy vehicles at the 0.02 s step.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "PhysicsTestScene.h"

namespace kerb::test {
namespace {

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void ExpectCarFinite(const Car& car) {
  EXPECT_TRUE(Finite(car.root->transform().position()));
  EXPECT_TRUE(Finite(car.body->velocity()));
  EXPECT_TRUE(Finite(car.body->angularVelocity()));
  for (WheelCollider* w : car.wheels) {
    EXPECT_TRUE(std::isfinite(w->rpm()));
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    EXPECT_TRUE(Finite(p));
    EXPECT_TRUE(std::isfinite(q.w));
    WheelHit hit;
    if (w->GetGroundHit(hit)) {
      EXPECT_TRUE(std::isfinite(hit.force));
      EXPECT_TRUE(std::isfinite(hit.forwardSlip));
      EXPECT_TRUE(std::isfinite(hit.sidewaysSlip));
    }
  }
}

float Yaw(const Car& car) {
  Vec3 f = car.root->transform().forward();
  return std::atan2(f.x, f.z) * kRad2Deg;
}

TEST(WheelColliderTest, SprungMassesShareTheBodyAboutItsCentreOfMass) {
  World world;
  MakeGround(world);
  Car car = MakeCar(world);
  float total = 0;
  for (WheelCollider* w : car.wheels) {
    EXPECT_NEAR(w->sprungMass(), 375, 0.5f);
    total += w->sprungMass();
  }
  EXPECT_NEAR(total, 1500, 0.01f);
  // Centre of mass 0.7 m ahead of the middle: the front carries (1.4 + 0.7) / 2.8 of it.
  car.body->SetCenterOfMass({0, -0.3f, 0.7f});
  EXPECT_NEAR(car.wheels[0]->sprungMass() + car.wheels[1]->sprungMass(), 1500 * 2.1f / 2.8f, 1.0f);
  EXPECT_NEAR(car.wheels[2]->sprungMass() + car.wheels[3]->sprungMass(), 1500 * 0.7f / 2.8f, 1.0f);
}

// All wheels at once give what one sprungMass() after another gives: wheels of two bodies
// interleaved, an inactive wheel (0), and after a change of the centre of mass and a body's
// mass (solved again on the next call, not kept from the last).
TEST(WheelColliderTest, SprungMassesOfManyWheelsMatchOneByOne) {
  World world;
  MakeGround(world);
  Car a = MakeCar(world, {}, {0, 0, 0}, "A");
  CarSetup heavy;
  heavy.mass = 4000;
  heavy.halfBase = 2.5f;
  Car b = MakeCar(world, heavy, {10, 0, 0}, "B");
  b.body->SetCenterOfMass({0.2f, -0.3f, 0.9f});
  b.wheels[3]->gameObject().SetActive(false);
  world.Step(1.0f / 60.0f);
  const std::vector<WheelCollider*> wheels = {a.wheels[0], b.wheels[0], a.wheels[1], b.wheels[1],
                                              b.wheels[2], a.wheels[2], b.wheels[3], a.wheels[3]};
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<float> all;
    WheelCollider::SprungMasses(wheels, all);
    ASSERT_EQ(all.size(), wheels.size());
    for (size_t i = 0; i < wheels.size(); ++i) {
      const float one = wheels[i]->isActiveAndEnabled() ? wheels[i]->sprungMass() : 0.0f;
      EXPECT_EQ(all[i], one) << wheels[i]->gameObject().name() << " of " << wheels[i]->transform().parent()->gameObject().name();
    }
    EXPECT_EQ(all[6], 0.0f);
  };
  check("as built");
  a.body->SetCenterOfMass({0, -0.3f, -0.6f});
  b.body->mass = 2500;
  world.Step(1.0f / 60.0f);
  check("after the centre of mass and the mass changed");
}

TEST(WheelColliderTest, SettlesAtTheSuspensionEquilibrium) {
  World world;
  GameObject* ground = MakeGround(world);
  CarSetup setup;
  Car car = MakeCar(world, setup);
  StepSeconds(world, 4.0f);
  // Every wheel carries its quarter: the spring sits at its target position, the wheel on
  // the ground, the body's origin at radius + unextended travel + mount offset.
  const float travel = setup.suspension * (1 - setup.spring.targetPosition);
  for (WheelCollider* w : car.wheels) {
    ASSERT_TRUE(w->isGrounded());
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_NEAR(hit.force, w->sprungMass() * 9.81f, 0.01f * w->sprungMass() * 9.81f);
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    EXPECT_EQ(hit.collider, ground->GetComponent<Collider>());
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    EXPECT_NEAR(p.y, setup.radius, 2e-3f);
  }
  EXPECT_NEAR(car.root->transform().position().y, setup.radius + travel - setup.mountY, 3e-3f);
  EXPECT_LT(car.body->velocity().Length(), 0.01f);
  EXPECT_LT(car.body->angularVelocity().Length(), 0.01f);
  EXPECT_NEAR(car.root->transform().up().y, 1, 1e-4f);
}

TEST(WheelColliderTest, MotorTorqueAcceleratesForward) {
  World world;
  MakeGround(world);
  Car car = MakeCar(world);
  StepSeconds(world, 1.0f);
  car.wheels[2]->motorTorque = car.wheels[3]->motorTorque = 400;
  StepSeconds(world, 5.0f);
  // 800 N m through 0.35 m wheels on 1,500 kg: about 1.5 m/s^2 less spin-up and slip losses.
  float v = ForwardSpeed(car);
  EXPECT_GT(v, 6.5f);
  EXPECT_LT(v, 7.8f);
  EXPECT_NEAR(car.root->transform().position().x, 0, 0.05f);
  WheelHit rear, front;
  ASSERT_TRUE(car.wheels[2]->GetGroundHit(rear));
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(front));
  EXPECT_GT(rear.forwardSlip, 0);  // driven wheel turns a little faster than the ground
  EXPECT_NEAR(front.forwardSlip, 0, 0.01f);
  EXPECT_NEAR(rear.forwardDir.z, 1, 1e-3f);
  // A free front wheel rolls with the car.
  EXPECT_NEAR(car.wheels[0]->rpm(), v / 0.35f * 60 / (2 * kPi), 0.02f * v / 0.35f * 60 / (2 * kPi));
  ExpectCarFinite(car);
}

TEST(WheelColliderTest, FrictionCurveRisesToTheExtremumAndSettlesOnTheAsymptote) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const WheelFrictionCurve normal{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  const WheelFrictionCurve stiff{0.4f, 1.0f, 0.8f, 0.5f, 2.0f};
  const WheelFrictionCurve instant{0.0f, 1.2f, 0.0f, 0.9f, 1.0f};  // no rising part
  const WheelFrictionCurve negative{0.4f, 1.0f, 0.8f, 0.5f, -1.0f};
  struct Case {
    const char* name;
    const WheelFrictionCurve& curve;
    float slip, value;
  };
  const Case cases[] = {
      {"no slip", normal, 0, 0},          {"half way up", normal, 0.2f, 0.5f}, {"extremum", normal, 0.4f, 1.0f},
      {"falling", normal, 0.6f, 0.75f},   {"asymptote", normal, 0.8f, 0.5f},   {"far beyond", normal, 50, 0.5f},
      {"sign ignored", normal, -0.2f, 0.5f}, {"infinite slip", normal, inf, 0.5f}, {"slip not a number", normal, nan, 0.5f},
      {"stiffness scales", stiff, 0.4f, 2.0f}, {"stiffness on the asymptote", stiff, 3, 1.0f},
      {"vertical rise", instant, 0.0f, 1.2f}, {"vertical rise, beyond", instant, 0.5f, 0.9f},
      {"negative stiffness grips nothing", negative, 0.4f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(c.curve.Evaluate(c.slip), c.value, 1e-5f);
  }
  EXPECT_EQ(normal.Peak(), 1.0f);
  EXPECT_EQ(stiff.Peak(), 2.0f);
  EXPECT_EQ(negative.Peak(), 0.0f);
}

TEST(WheelColliderTest, WheelPoseSpinsWithTheRoadAndSitsOnItsSuspension) {
  World world;
  MakeGround(world);
  CarSetup setup;
  Car car = MakeCar(world, setup);
  StepSeconds(world, 1.0f);
  car.body->SetVelocity({0, 0, 5});
  StepSeconds(world, 0.5f);
  WheelCollider* w = car.wheels[0];
  Vec3 p0, p1;
  Quat q0, q1;
  w->GetWorldPose(p0, q0);
  world.Step(0.02f);
  w->GetWorldPose(p1, q1);
  const float v = ForwardSpeed(car);
  // The wheel centre rides on the road at its radius and moves with the car.
  EXPECT_NEAR(p1.y, setup.radius, 5e-3f);
  EXPECT_NEAR(p1.z - p0.z, v * 0.02f, 2e-3f);
  EXPECT_NEAR(p1.x, car.root->transform().TransformPoint(w->transform().localPosition()).x, 1e-3f);
  // Rolling forward turns the top of the wheel forward (a positive turn about the axle, as a
  // positive turn about up takes forward to the right) by v / r per second.
  const Vec3 axle = q1 * Vec3::Right();
  EXPECT_NEAR(Dot(axle, car.root->transform().right()), 1, 1e-4f);
  const float turned = SignedAngle(q0 * Vec3::Up(), q1 * Vec3::Up(), axle);
  EXPECT_NEAR(turned, v / setup.radius * 0.02f * kRad2Deg, 0.05f * v / setup.radius * 0.02f * kRad2Deg);
}

// The force point decides the pitch under drive: below the centre of mass the tyre force lifts
// the nose, at its height it pitches nothing, above it dips the nose.
TEST(WheelColliderTest, ForcePointHeightDecidesThePitchUnderDrive) {
  CarSetup setup;  // centre of mass 0.3 m below the origin, wheel bottoms 0.45 m below at the mount
  struct Case {
    float forcePoint;  // forceAppPointDistance
    float minPitch, maxPitch;  // degrees, nose up positive, after 1 s of drive
  };
  const Case cases[] = {{0.0f, 0.05f, 3.0f}, {0.15f, -0.05f, 0.05f}, {0.6f, -3.0f, -0.05f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forcePoint);
    World world;
    MakeGround(world);
    Car car = MakeCar(world, setup);
    for (WheelCollider* w : car.wheels) w->forceAppPointDistance = c.forcePoint;
    StepSeconds(world, 2.0f);
    car.wheels[2]->motorTorque = car.wheels[3]->motorTorque = 600;
    StepSeconds(world, 1.0f);
    Vec3 f = car.root->transform().forward();
    float pitch = std::asin(f.y) * kRad2Deg;
    EXPECT_GT(pitch, c.minPitch);
    EXPECT_LT(pitch, c.maxPitch);
    EXPECT_GT(ForwardSpeed(car), 2.0f);
  }
}

// Kinematic traffic cars are moved by their transforms: their wheels still sit on the road,
// roll with it and report the ground, without pushing the body.
TEST(WheelColliderTest, KinematicBodyWheelsFollowAndRollWithoutPushing) {
  World world;
  GameObject* ground = MakeGround(world);
  CarSetup setup;
  Car car = MakeCar(world, setup);
  StepSeconds(world, 2.0f);
  const Vec3 start = car.root->transform().position();
  car.body->isKinematic = true;
  const float v = 5;
  for (int i = 1; i <= 100; ++i) {
    car.root->transform().SetPosition(start + Vec3{0, 0, v * 0.02f * i});
    world.Step(0.02f);
  }
  EXPECT_NEAR(car.root->transform().position().y, start.y, 1e-5f);  // the springs moved nothing
  for (WheelCollider* w : car.wheels) {
    ASSERT_TRUE(w->isGrounded());
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, ground->GetComponent<Collider>());
    EXPECT_NEAR(hit.point.y, 0, 1e-3f);
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    EXPECT_NEAR(p.y, setup.radius, 5e-3f);  // on the road, not where the car started
    EXPECT_NEAR(p.z, car.root->transform().TransformPoint(w->transform().localPosition()).z, 1e-3f);
    EXPECT_NEAR(w->rpm(), v / setup.radius * 60 / (2 * kPi), 0.5f);
  }
  // Back to dynamic, the car rolls on at its speed from there.
  car.body->isKinematic = false;
  car.body->SetVelocity({0, 0, v});
  StepSeconds(world, 1.0f);
  EXPECT_NEAR(ForwardSpeed(car), v, 0.3f);
  EXPECT_NEAR(car.root->transform().up().y, 1, 1e-3f);
}

struct BrakeCase {
  const char* name;
  float speed;
  float torque;
  float maxDistance;
};

class WheelColliderBrakeTest : public ::testing::TestWithParam<BrakeCase> {};

TEST_P(WheelColliderBrakeTest, BrakeTorqueStopsTheCar) {
  const BrakeCase& c = GetParam();
  World world;
  MakeGround(world);
  Car car = MakeCar(world);
  StepSeconds(world, 1.0f);
  car.body->SetVelocity({0, 0, c.speed});
  StepSeconds(world, 0.5f);  // wheels spin up to the road speed
  float start = car.root->transform().position().z;
  for (WheelCollider* w : car.wheels) w->brakeTorque = c.torque;
  StepSeconds(world, 8.0f);
  EXPECT_LT(car.body->velocity().Length(), 0.01f);
  for (WheelCollider* w : car.wheels) EXPECT_EQ(w->rpm(), 0.0f);
  float distance = car.root->transform().position().z - start;
  EXPECT_GT(distance, 0);
  EXPECT_LT(distance, c.maxDistance);
  EXPECT_NEAR(car.root->transform().position().x, 0, 0.1f);
  ExpectCarFinite(car);
}

// Locked wheels slide at the asymptote (0.5 g): about v^2 / g metres.
INSTANTIATE_TEST_SUITE_P(Torques, WheelColliderBrakeTest,
                         ::testing::Values(BrakeCase{"Firm", 15, 3000, 30}, BrakeCase{"Locked", 20, 20000, 45},
                                           BrakeCase{"FloatMaximum", 27.8f, FLT_MAX, 85}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WheelColliderTest, SteerAngleTurnsTheCar) {
  for (float steer : {15.0f, -15.0f}) {
    World world;
    MakeGround(world);
    Car car = MakeCar(world);
    StepSeconds(world, 1.0f);
    car.body->SetVelocity({0, 0, 8});
    StepSeconds(world, 0.5f);
    car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = steer;
    for (int i = 0; i < 100; ++i) {
      // Hold the speed so the turn stays comparable.
      float torque = 300 * (8 - ForwardSpeed(car));
      car.wheels[2]->motorTorque = car.wheels[3]->motorTorque = torque;
      world.Step(0.02f);
    }
    float yaw = Yaw(car);
    // Kinematic bicycle: yaw rate v tan(steer) / wheelbase, about 46 deg/s; tyres slip a little.
    EXPECT_GT(yaw * Sign(steer), 45) << steer;
    EXPECT_LT(yaw * Sign(steer), 110) << steer;
    EXPECT_GT(car.root->transform().position().x * Sign(steer), 2) << steer;
    Vec3 p;
    Quat q;
    car.wheels[0]->GetWorldPose(p, q);
    // The axle (spin leaves it alone) turns by the steer angle.
    Vec3 axle = q * Vec3::Right();
    EXPECT_NEAR(SignedAngle(car.root->transform().right(), axle, car.root->transform().up()), steer, 0.5f);
    ExpectCarFinite(car);
  }
}

TEST(WheelColliderTest, SlidingSidewaysShowsSlipAndStops) {
  World world;
  MakeGround(world);
  Car car = MakeCar(world);
  StepSeconds(world, 1.0f);
  car.body->SetVelocity({6, 0, 0});  // to the car's right
  world.Step(0.02f);
  for (WheelCollider* w : car.wheels) {
    WheelHit hit;
    ASSERT_TRUE(w->GetGroundHit(hit));
    EXPECT_GT(hit.sidewaysSlip, 2.0f);  // 6 m/s sideways over the 1 m/s floor of forward speed
    EXPECT_NEAR(hit.sidewaysDir.x, 1, 1e-3f);
  }
  StepSeconds(world, 3.0f);
  EXPECT_LT(std::fabs(car.body->velocity().x), 0.01f);
  EXPECT_GT(car.root->transform().position().x, 1.0f);
  EXPECT_GT(car.root->transform().up().y, 0.99f);
  WheelHit hit;
  ASSERT_TRUE(car.wheels[0]->GetGroundHit(hit));
  EXPECT_NEAR(hit.sidewaysSlip, 0, 0.01f);
}

struct DegenerateCase {
  const char* name;
  float mass;
  JointSpring spring;
  float wheelMass;
  float motor = 200;
};

class WheelColliderDegenerateTest : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(WheelColliderDegenerateTest, StaysFinite) {
  const DegenerateCase& c = GetParam();
  World world;
  MakeGround(world);
  CarSetup setup;
  setup.mass = c.mass;
  setup.spring = c.spring;
  Car car = MakeCar(world, setup);
  for (WheelCollider* w : car.wheels) {
    w->mass = c.wheelMass;
    w->motorTorque = c.motor;
  }
  StepSeconds(world, 3.0f);
  car.wheels[0]->brakeTorque = FLT_MAX;
  StepSeconds(world, 1.0f);
  ExpectCarFinite(car);
  EXPECT_GT(car.root->transform().position().y, -0.5f);  // never falls through the road
}

INSTANTIATE_TEST_SUITE_P(Inputs, WheelColliderDegenerateTest,
                         ::testing::Values(DegenerateCase{"ZeroSpring", 1500, {0, 3000, 0.5f}, 20},
                                           DegenerateCase{"ZeroSpringAndDamper", 1500, {0, 0, 0.5f}, 20},
                                           DegenerateCase{"ZeroSprungMass", 0, {35000, 3000, 0.5f}, 20},
                                           DegenerateCase{"ZeroTarget", 1500, {35000, 3000, 0}, 20},
                                           DegenerateCase{"MasslessWheel", 1500, {35000, 3000, 0.5f}, 0},
                                           DegenerateCase{"MotorFloatMaximum", 1500, {35000, 3000, 0.5f}, 20, FLT_MAX},
                                           DegenerateCase{"MotorNegativeFloatMaximum", 1500, {35000, 3000, 0.5f}, 0, -FLT_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

struct VehicleCase {
  const char* name;
  CarSetup setup;
  float speed;   // held by the motor, m/s
  float torque;  // per driven wheel at most
  float steer;   // degrees, after the first two seconds
};

class WheelColliderVehicleTest : public ::testing::TestWithParam<VehicleCase> {};

TEST_P(WheelColliderVehicleTest, StableAtSpeedWithAGentleTurn) {
  const VehicleCase& c = GetParam();
  World world;
  MakeGround(world);
  Car car = MakeCar(world, c.setup, {0, 0, -300});
  StepSeconds(world, 2.0f);
  car.body->SetVelocity({0, 0, c.speed});
  float minUp = 1, maxSpeed = 0, minSpeed = 1e9f;
  for (int i = 0; i < 250; ++i) {
    float torque = Clamp(c.torque * (c.speed - ForwardSpeed(car)), -c.torque, c.torque);
    car.wheels[2]->motorTorque = car.wheels[3]->motorTorque = torque;
    car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = i > 100 ? c.steer : 0.0f;
    world.Step(0.02f);
    minUp = std::min(minUp, car.root->transform().up().y);
    if (i > 50) {
      maxSpeed = std::max(maxSpeed, ForwardSpeed(car));
      minSpeed = std::min(minSpeed, ForwardSpeed(car));
    }
  }
  ExpectCarFinite(car);
  EXPECT_GT(minUp, 0.99f);
  EXPECT_GT(minSpeed, c.speed * 0.95f);
  EXPECT_LT(maxSpeed, c.speed * 1.05f);
  EXPECT_GT(Yaw(car), 0.5f);  // it did turn right
  for (WheelCollider* w : car.wheels) EXPECT_TRUE(w->isGrounded());
}

CarSetup Bus() {
  CarSetup b;
  b.mass = 12000;
  b.chassis = {2.5f, 2.5f, 11};
  b.halfTrack = 1.05f;
  b.halfBase = 3.0f;
  b.mountY = -1.0f;
  b.radius = 0.5f;
  b.suspension = 0.3f;
  b.spring = {300000, 30000, 0.5f};
  b.centerOfMass = {0, -0.8f, 0};
  return b;
}

INSTANTIATE_TEST_SUITE_P(Vehicles, WheelColliderVehicleTest,
                         ::testing::Values(VehicleCase{"CarAt200", CarSetup{}, 55.6f, 1500, 0.2f},
                                           VehicleCase{"BusAt80", Bus(), 22.2f, 8000, 1.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WheelColliderTest, DisabledWheelAppliesNothing) {
  World world;
  MakeGround(world);
  Car car = MakeCar(world);
  StepSeconds(world, 1.0f);
  float y = car.root->transform().position().y;
  for (WheelCollider* w : car.wheels) w->SetEnabled(false);
  StepSeconds(world, 1.0f);
  EXPECT_FALSE(car.wheels[0]->isGrounded());
  // Without wheels the chassis box drops onto the road.
  EXPECT_NEAR(car.root->transform().position().y, 0.25f, 0.03f);
  EXPECT_LT(car.root->transform().position().y, y - 0.3f);
}

}  // namespace
}  // namespace kerb::test
