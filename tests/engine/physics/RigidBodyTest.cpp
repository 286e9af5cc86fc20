// Rigid bodies on the real Bullet world: resting height, force modes, constraints, kinematic
// pushing, time scale.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

#include "PhysicsTestScene.h"

namespace kerb::test {
namespace {

struct RestCase {
  const char* name;
  std::string shape;  // box, sphere, capsule
  bool boxGround;     // a large static box instead of the mesh plane
  CollisionDetectionMode mode;
  float dropHeight;
  float expectedY;
};

class RigidBodyRestTest : public ::testing::TestWithParam<RestCase> {};

TEST_P(RigidBodyRestTest, FallingBodyComesToRestAtItsHeight) {
  const RestCase& c = GetParam();
  World world;
  if (c.boxGround) {
    GameObject* g = MakeBox(world, "Ground", {0, -0.5f, 0}, {200, 1, 200}, 0, false);
    (void)g;
  } else {
    MakeGround(world);
  }
  GameObject* o = world.CreateObject("Falling");
  o->transform().SetPosition({0, c.dropHeight, 0});
  if (c.shape == "box") o->AddComponent<BoxCollider>();
  if (c.shape == "sphere") o->AddComponent<SphereCollider>()->radius = 0.5f;
  if (c.shape == "capsule") {
    auto* cap = o->AddComponent<CapsuleCollider>();
    cap->direction = 2;  // lying along z
  }
  auto* rb = o->AddComponent<RigidBody>();
  rb->collisionDetectionMode = c.mode;
  StepSeconds(world, 4.0f);
  EXPECT_NEAR(o->transform().position().y, c.expectedY, 0.02f);
  EXPECT_NEAR(o->transform().position().x, 0, 0.05f);
  EXPECT_LT(rb->velocity().Length(), 0.05f);
  EXPECT_NEAR(rb->position().y, o->transform().position().y, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Shapes, RigidBodyRestTest,
                         ::testing::Values(RestCase{"Box", "box", false, CollisionDetectionMode::Discrete, 10, 0.5f},
                                           RestCase{"BoxContinuous", "box", false, CollisionDetectionMode::Continuous, 10, 0.5f},
                                           RestCase{"BoxOnBox", "box", true, CollisionDetectionMode::Discrete, 5, 0.5f},
                                           RestCase{"Sphere", "sphere", false, CollisionDetectionMode::Discrete, 5, 0.5f},
                                           RestCase{"Capsule", "capsule", false, CollisionDetectionMode::Discrete, 3, 0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ForceCase {
  const char* name;
  ForceMode mode;
  bool torque;
  Vec3 input;
  Vec3 expectedChange;  // linear, or angular for torques, over one 0.02 s step
};

class RigidBodyForceTest : public ::testing::TestWithParam<ForceCase> {};

TEST_P(RigidBodyForceTest, ModeGivesItsVelocityChange) {
  const ForceCase& c = GetParam();
  World world;
  GameObject* o = world.CreateObject("Body");
  o->AddComponent<SphereCollider>()->radius = 0.5f;  // inertia 0.4 m r^2 = 0.2 for 2 kg
  auto* rb = o->AddComponent<RigidBody>();
  rb->mass = 2;
  rb->useGravity = false;
  rb->angularDrag = 0;
  world.Step(0.02f);
  if (c.torque)
    rb->AddTorque(c.input, c.mode);
  else
    rb->AddForce(c.input, c.mode);
  world.Step(0.02f);
  Vec3 got = c.torque ? rb->angularVelocity() : rb->velocity();
  EXPECT_NEAR(got.x, c.expectedChange.x, 1e-3f + 1e-3f * std::fabs(c.expectedChange.x));
  EXPECT_NEAR(got.y, c.expectedChange.y, 1e-3f);
  EXPECT_NEAR(got.z, c.expectedChange.z, 1e-3f);
  // Force-like modes act for one step only.
  world.Step(0.02f);
  Vec3 after = c.torque ? rb->angularVelocity() : rb->velocity();
  EXPECT_NEAR(after.x, got.x, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, RigidBodyForceTest,
    ::testing::Values(ForceCase{"Force", ForceMode::Force, false, {10, 0, 0}, {0.1f, 0, 0}},
                      ForceCase{"Acceleration", ForceMode::Acceleration, false, {10, 0, 0}, {0.2f, 0, 0}},
                      ForceCase{"Impulse", ForceMode::Impulse, false, {10, 0, 0}, {5, 0, 0}},
                      ForceCase{"VelocityChange", ForceMode::VelocityChange, false, {10, 0, 0}, {10, 0, 0}},
                      ForceCase{"TorqueForce", ForceMode::Force, true, {1, 0, 0}, {0.1f, 0, 0}},
                      ForceCase{"TorqueAcceleration", ForceMode::Acceleration, true, {1, 0, 0}, {0.02f, 0, 0}},
                      ForceCase{"TorqueImpulse", ForceMode::Impulse, true, {1, 0, 0}, {5, 0, 0}},
                      ForceCase{"TorqueVelocityChange", ForceMode::VelocityChange, true, {1, 0, 0}, {1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

struct InterpolationCase {
  const char* name;
  RigidbodyInterpolation mode;
  float expectedX;  // drawn position after a 0.03 s frame (one step plus half a step)
  float boundaryX;  // after the next frame, which ends on a step (the body is then at 0.4)
};

class RigidBodyInterpolationTest : public ::testing::TestWithParam<InterpolationCase> {};

// Moving at 10 m/s along x from 0: the step takes the body to 0.2 m; the frame ends half a
// step later.
TEST_P(RigidBodyInterpolationTest, DrawnPoseBlendsBetweenSteps) {
  const InterpolationCase& c = GetParam();
  World world;
  GameObject* o = MakeBox(world, "Body", {0, 0, 0}, {1, 1, 1}, 1);
  auto* rb = o->GetComponent<RigidBody>();
  rb->useGravity = false;
  rb->interpolation = c.mode;
  rb->SetVelocity({10, 0, 0});
  rb->SetAngularVelocity({0, 1, 0});
  world.Step(0.03f);
  ASSERT_NEAR(o->transform().position().x, 0.2f, 1e-4f);
  Vec3 p;
  Quat q;
  rb->GetInterpolatedPose(p, q);
  EXPECT_NEAR(p.x, c.expectedX, 1e-3f);
  EXPECT_NEAR(p.y, 0, 1e-5f);
  // Turning 1 rad/s about y: the drawn heading follows the same blend as the position.
  float drawnYaw = std::atan2((q * Vec3::Forward()).x, (q * Vec3::Forward()).z);
  EXPECT_NEAR(drawnYaw, c.expectedX / 10, 1e-3f);
  // The simulation itself is untouched by drawing.
  EXPECT_NEAR(o->transform().position().x, 0.2f, 1e-4f);
  // On a step boundary interpolation shows the pose before that step (drawing lags one step).
  world.Step(0.01f);
  ASSERT_NEAR(o->transform().position().x, 0.4f, 1e-4f);
  rb->GetInterpolatedPose(p, q);
  EXPECT_NEAR(p.x, c.boundaryX, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Modes, RigidBodyInterpolationTest,
                         ::testing::Values(InterpolationCase{"None", RigidbodyInterpolation::None, 0.2f, 0.4f},
                                           InterpolationCase{"Interpolate", RigidbodyInterpolation::Interpolate, 0.1f, 0.2f},
                                           InterpolationCase{"Extrapolate", RigidbodyInterpolation::Extrapolate, 0.3f, 0.4f}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MaterialCase {
  const char* name;
  PhysicsMaterial box, ground;
  float slide;  // metres a box at 5 m/s slides before it stops; < 0: does not stop within 5 s
};

class RigidBodyMaterialTest : public ::testing::TestWithParam<MaterialCase> {};

// Two touching colliders use the average of their frictions: d = v^2 / (2 mu g).
TEST_P(RigidBodyMaterialTest, FrictionDecidesHowFarABoxSlides) {
  const MaterialCase& c = GetParam();
  World world;
  GameObject* ground = MakeBox(world, "Ground", {0, -0.5f, 0}, {200, 1, 200}, 0, false);
  ground->GetComponent<Collider>()->material = c.ground;
  GameObject* box = MakeBox(world, "Box", {0, 0.5f, 0}, {1, 1, 1}, 1);
  box->GetComponent<Collider>()->material = c.box;
  auto* rb = box->GetComponent<RigidBody>();
  rb->constraints = RigidbodyConstraints::FreezeRotation;  // slide, never tip
  StepSeconds(world, 0.3f);
  rb->SetVelocity({5, 0, 0});
  StepSeconds(world, 5.0f);
  const float x = box->transform().position().x;
  if (c.slide < 0) {
    EXPECT_GT(rb->velocity().x, 4.5f);  // no friction: still sliding (0.1 would stop it)
  } else {
    EXPECT_LT(rb->velocity().Length(), 0.01f);
    EXPECT_NEAR(x, c.slide, 0.1f * c.slide + 0.05f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frictions, RigidBodyMaterialTest,
    ::testing::Values(MaterialCase{"Grippy", {0.8f, 0}, {0.8f, 0}, 25.0f / (2 * 0.8f * 9.81f)},
                      MaterialCase{"Averaged", {0.1f, 0}, {0.5f, 0}, 25.0f / (2 * 0.3f * 9.81f)},
                      MaterialCase{"Ice", {0, 0}, {0, 0}, -1},
                      MaterialCase{"NegativeIsNone", {-3, 0}, {0, 0}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RigidBodyTest, BouncinessDecidesTheRebound) {
  // Highest point after the first bounce of a ball dropped from 2 m (its bottom above the ground).
  for (auto [bounciness, lowest, highest] : {std::tuple{0.0f, 0.0f, 0.05f}, std::tuple{0.8f, 0.9f, 1.6f},
                                             std::tuple{5.0f, 1.6f, 2.2f}}) {  // clamped to 1
    SCOPED_TRACE(bounciness);
    World world;
    GameObject* ground = MakeBox(world, "Ground", {0, -0.5f, 0}, {50, 1, 50}, 0, false);
    ground->GetComponent<Collider>()->material = {0.6f, bounciness};
    GameObject* ball = MakeSphere(world, "Ball", {0, 2.5f, 0}, 0.5f, 1);
    ball->GetComponent<Collider>()->material = {0.6f, bounciness};
    ball->GetComponent<RigidBody>()->collisionDetectionMode = CollisionDetectionMode::Continuous;
    float peak = 0;
    bool bounced = false;
    for (int i = 0; i < 150; ++i) {
      world.Step(0.02f);
      float vy = ball->GetComponent<RigidBody>()->velocity().y;
      if (!bounced && vy > 0.1f) bounced = true;
      if (bounced) peak = std::max(peak, ball->transform().position().y - 0.5f);
      if (bounced && vy < 0) break;
    }
    EXPECT_GE(peak, lowest);
    EXPECT_LE(peak, highest);
    EXPECT_TRUE(std::isfinite(ball->transform().position().y));
  }
}

TEST(RigidBodyTest, DetectCollisionsOffTouchesNothingUntilSwitchedBackOn) {
  World world;
  MakeGround(world);
  GameObject* zone = MakeBox(world, "Zone", {0, 2.5f, 0}, {4, 2, 4}, 0, false);  // clear of the resting box
  zone->GetComponent<Collider>()->isTrigger = true;
  auto* zoneProbe = zone->AddComponent<PhysicsProbe>();
  GameObject* box = MakeBox(world, "Box", {0, 4, 0}, {1, 1, 1}, 1);
  auto* probe = box->AddComponent<PhysicsProbe>();
  auto* rb = box->GetComponent<RigidBody>();
  rb->detectCollisions = false;
  StepSeconds(world, 1.0f);
  EXPECT_LT(box->transform().position().y, -0.5f);  // through the trigger and the ground
  EXPECT_TRUE(probe->events.empty());
  EXPECT_TRUE(zoneProbe->events.empty());
  rb->detectCollisions = true;
  rb->SetPosition({0, 4, 0});
  rb->SetVelocity({});
  StepSeconds(world, 2.0f);
  EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
  EXPECT_EQ(probe->Count("contact"), 1);
  EXPECT_EQ(zoneProbe->Count("enter"), 1);
  EXPECT_EQ(zoneProbe->Count("exit"), 1);
}

TEST(RigidBodyTest, NonFiniteInputsAreIgnored) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  World world;
  MakeGround(world);
  GameObject* box = MakeBox(world, "Box", {0, 0.5f, 0}, {1, 1, 1}, 1);
  auto* rb = box->GetComponent<RigidBody>();
  StepSeconds(world, 0.5f);
  for (Vec3 bad : {Vec3{nan, 0, 0}, Vec3{0, inf, 0}, Vec3{0, 0, -inf}}) {
    rb->SetVelocity(bad);
    rb->SetAngularVelocity(bad);
    for (ForceMode m : {ForceMode::Force, ForceMode::Acceleration, ForceMode::Impulse, ForceMode::VelocityChange}) {
      rb->AddForce(bad, m);
      rb->AddTorque(bad, m);
      rb->AddRelativeForce(bad, m);
      rb->AddForceAtPosition({1, 0, 0}, bad, m);
      rb->AddForceAtPosition(bad, {0, 1, 0}, m);
    }
    rb->SetCenterOfMass(bad);
    world.Step(0.02f);
  }
  rb->mass = nan;  // a broken mass behaves as the smallest one, not as poison
  StepSeconds(world, 0.5f);
  EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
  EXPECT_LT(rb->velocity().Length(), 0.05f);
  EXPECT_NEAR(rb->centerOfMass().Length(), 0, 1e-5f);
}

TEST(RigidBodyTest, ForceAtPositionAlsoSpinsTheBody) {
  World world;
  GameObject* o = MakeBox(world, "Body", {0, 0, 0}, {1, 1, 1}, 1);
  auto* rb = o->GetComponent<RigidBody>();
  rb->useGravity = false;
  rb->AddForceAtPosition({0, 0, 10}, {1, 0, 0}, ForceMode::Impulse);
  world.Step(0.02f);
  EXPECT_NEAR(rb->velocity().z, 10, 1e-3f);
  // Pushing +z at +x turns the body about -y (forward swings to the left).
  EXPECT_LT(rb->angularVelocity().y, -1.0f);
}

TEST(RigidBodyTest, FrozenAxesDoNotMove) {
  World world;
  GameObject* o = MakeBox(world, "Body", {0, 5, 0}, {1, 1, 1}, 1);
  auto* rb = o->GetComponent<RigidBody>();
  rb->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;
  rb->AddForce({5, 0, 0}, ForceMode::VelocityChange);
  rb->AddTorque({0, 3, 0}, ForceMode::VelocityChange);
  StepSeconds(world, 1.0f);
  EXPECT_NEAR(o->transform().position().y, 5, 1e-4f);  // gravity frozen out too
  EXPECT_NEAR(o->transform().position().x, 5, 0.01f);
  EXPECT_NEAR(rb->angularVelocity().Length(), 0, 1e-5f);
}

TEST(RigidBodyTest, DragSlowsAndGravitySwitchHolds) {
  World world;
  GameObject* o = MakeBox(world, "Body", {0, 5, 0}, {1, 1, 1}, 1);
  auto* rb = o->GetComponent<RigidBody>();
  rb->useGravity = false;
  rb->drag = 1;
  rb->SetVelocity({10, 0, 0});
  StepSeconds(world, 1.0f);
  // dv/dt = -v: about 10 / e after one second.
  EXPECT_NEAR(rb->velocity().x, 10 / std::exp(1.0f), 0.1f);
  EXPECT_NEAR(o->transform().position().y, 5, 1e-4f);
  rb->useGravity = true;
  StepSeconds(world, 0.5f);
  // Falling against drag 1: v = -g (1 - e^-t).
  EXPECT_NEAR(rb->velocity().y, -9.81f * (1 - std::exp(-0.5f)), 0.05f);
}

TEST(RigidBodyTest, CentreOfMassIsComputedAndCanBeSet) {
  World world;
  GameObject* o = world.CreateObject("Body");
  auto* a = o->AddComponent<BoxCollider>();
  a->center = {-1, 0, 0};
  GameObject* child = world.CreateObject("Part", o);
  child->transform().SetLocalPosition({3, 0, 0});
  child->AddComponent<BoxCollider>();
  auto* rb = o->AddComponent<RigidBody>();
  rb->useGravity = false;
  // Two equal boxes at -1 and +3: the centre is between them.
  EXPECT_NEAR(rb->centerOfMass().x, 1, 1e-4f);
  rb->SetCenterOfMass({0, -0.5f, 0});
  EXPECT_NEAR(rb->centerOfMass().y, -0.5f, 1e-6f);
  EXPECT_NEAR(rb->worldCenterOfMass().y, -0.5f, 1e-4f);
  EXPECT_NEAR(o->transform().position().y, 0, 1e-6f);  // the object does not move
  world.Step(0.02f);
  EXPECT_NEAR(o->transform().position().x, 0, 1e-5f);
  rb->ResetCenterOfMass();
  EXPECT_NEAR(rb->centerOfMass().x, 1, 1e-4f);
}

TEST(RigidBodyTest, KinematicBodyFollowsItsTransformAndPushesADynamicOne) {
  World world;
  MakeGround(world);
  GameObject* pusher = MakeBox(world, "Pusher", {-3, 1, 0}, {1, 2, 2}, 10);
  auto* kin = pusher->GetComponent<RigidBody>();
  kin->isKinematic = true;
  GameObject* crate = MakeBox(world, "Crate", {0, 0.5f, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 0.5f);
  ASSERT_NEAR(crate->transform().position().x, 0, 0.01f);
  // Move the kinematic body 2 m/s along +x for 3 s by its transform.
  for (int i = 0; i < 150; ++i) {
    pusher->transform().SetPosition({-3 + 2.0f * 0.02f * (i + 1), 1, 0});
    world.Step(0.02f);
  }
  EXPECT_NEAR(pusher->transform().position().x, 3, 1e-4f);
  EXPECT_NEAR(kin->position().x, 3, 1e-3f);      // the body is where the transform is
  EXPECT_NEAR(pusher->transform().position().y, 1, 1e-6f);  // no gravity on kinematic bodies
  EXPECT_GT(crate->transform().position().x, 3.9f);  // pushed ahead of the pusher face at 3.5
  EXPECT_LT(crate->transform().position().x, 4.8f);
}

TEST(RigidBodyTest, TimeScaleZeroStopsTheSimulation) {
  World world;
  GameObject* o = MakeBox(world, "Body", {0, 10, 0}, {1, 1, 1}, 1);
  world.time().SetTimeScale(0);
  StepSeconds(world, 1.0f);
  EXPECT_EQ(o->transform().position().y, 10);
  world.time().SetTimeScale(1);
  StepSeconds(world, 0.5f);
  EXPECT_LT(o->transform().position().y, 9.0f);
}

TEST(RigidBodyTest, TeleportingTheObjectMovesTheBody) {
  World world;
  MakeGround(world);
  GameObject* o = MakeBox(world, "Body", {0, 0.5f, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 0.5f);
  o->transform().SetPosition({20, 3, 0});
  world.Step(0.02f);
  EXPECT_NEAR(o->transform().position().x, 20, 1e-3f);
  EXPECT_GT(o->transform().position().y, 2.9f);
}

TEST(RigidBodyTest, SleepAndWake) {
  World world;
  GameObject* o = MakeBox(world, "Body", {0, 10, 0}, {1, 1, 1}, 1);
  auto* rb = o->GetComponent<RigidBody>();
  world.Step(0.02f);
  rb->Sleep();
  EXPECT_TRUE(rb->IsSleeping());
  StepSeconds(world, 0.5f);
  float y = o->transform().position().y;
  EXPECT_TRUE(rb->IsSleeping());
  rb->WakeUp();
  StepSeconds(world, 0.5f);
  EXPECT_FALSE(rb->IsSleeping());
  EXPECT_LT(o->transform().position().y, y - 0.5f);
}

}  // namespace
}  // namespace kerb::test
