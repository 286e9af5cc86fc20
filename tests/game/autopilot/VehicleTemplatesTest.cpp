// The player vehicle templates on the real physics: each stands level on four grounded wheels,
// tops out near its intended speed under full throttle, stops under the brake and backs up.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/core/Template.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "game/vehicle/CarController.h"
#include "game/vehicle/TowHitch.h"

namespace kerb {
namespace {

// One scripted drive is run for each template, and its speed band is the only figure that varies.
// SetUp lays a road, instantiates the template and finds the vehicle by its Player tag. Drive then
// feeds constant controls to CarController and steps the physics. The phases of the test depend on
// their order, since each starts from the motion the one before it left.
struct TemplateCase {
  const char* name;
  double minKph, maxKph;
};

class VehicleTemplatesTest : public ::testing::TestWithParam<TemplateCase> {
 protected:
  void SetUp() override {
    AudioSystem::SetDefaultOutput(AudioOutput::Silent);
    world.LoadSceneJson("Level", R"({"objects": []})");
    GameObject* ground = world.CreateObject("Ground");
    ground->SetTag("Road");
    ground->transform().SetLocalScale({1000, 1, 1000});
    ground->AddComponent<MeshCollider>()->primitive = MeshPrimitive::Plane;
    Result<ObjectTemplate*> found = world.templates().Get(GetParam().name);
    ASSERT_TRUE(found.ok()) << found.error();
    ObjectTemplate* t = found.value();
    // The vehicle starts far back because the full-throttle run is long: 90 s at 215 km/h is about
    // 5.4 km.
    world.Instantiate(*t, Vec3{0, 0.3f, -2000}, Quat::Identity());
    player = world.FindWithTag("Player");
    // A fatal failure in SetUp keeps the test body from running, so the body can use these
    // pointers unchecked.
    ASSERT_NE(player, nullptr);
    car = player->GetComponent<CarController>();
    body = player->GetComponent<RigidBody>();
    ASSERT_NE(car, nullptr);
    ASSERT_NE(body, nullptr);
  }
  void Drive(double seconds, float accel, float footbrake, float handbrake) {
    for (int i = 0; i < seconds * 60; ++i) {
      // The controls are given again before each step, at 60 steps per second; Drive(3, ...) makes
      // 180 calls.
      car->Move(0, accel, footbrake, handbrake, false);
      world.Step(1.0f / 60);
    }
  }
  double Kph() const { return body->velocity().Length() * 3.6; }

  World world;
  GameObject* player = nullptr;
  CarController* car = nullptr;
  RigidBody* body = nullptr;
};

TEST_P(VehicleTemplatesTest, StandsDrivesStopsAndReverses) {
  // Three seconds without input let the vehicle drop from 0.3 m and settle before its pose is
  // measured.
  Drive(3, 0, 0, 0);
  for (auto& w : car->Wheel_Colliders) {
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isGrounded());
  }
  // An up.y of 0.995 allows a tilt of about 5.7 degrees; the 0.99 after the run allows about 8.
  EXPECT_GT(player->transform().up().y, 0.995f);
  // The templates are built to rest with their origin on the road.
  EXPECT_NEAR(player->transform().position().y, 0.0f, 0.08f);
  if (GameObject* trailer = world.FindWithTag("Trailer")) {
    auto* hitch = trailer->GetComponent<TowHitch>();
    ASSERT_NE(hitch, nullptr);
    EXPECT_LT(hitch->Gap().Length(), 0.05f);
  }

  Drive(90, 1, 0, 0);
  const TemplateCase& c = GetParam();
  EXPECT_GT(Kph(), c.minKph);
  EXPECT_LT(Kph(), c.maxKph);
  EXPECT_EQ(car->m_GearNum, CarController::NoOfGears - 1);
  EXPECT_GT(player->transform().up().y, 0.99f);
  if (GameObject* trailer = world.FindWithTag("Trailer")) {
    EXPECT_LT(trailer->GetComponent<TowHitch>()->Gap().Length(), 0.1f);
  }

  // The brake button holds the rear wheels; from 30 km/h it stops within a few lengths.
  body->SetVelocity(body->velocity().Normalized() * (30 / 3.6f));
  Drive(12, 0, 0, 1);
  EXPECT_LT(Kph(), 0.5);
  // Reverse: the footbrake's negative side.
  Drive(3, 0, -1, 0);
  Vec3 v = body->velocity();
  // This is the horizontal velocity along the vehicle's nose. Its sign matters: a plain speed
  // check would also pass for a vehicle rolling forward.
  EXPECT_LT(v.x * player->transform().forward().x + v.z * player->transform().forward().z, -1.0f);
}

// The last argument makes the template's name the test's suffix, so names must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Templates, VehicleTemplatesTest,
                         ::testing::Values(TemplateCase{"CarSedan", 185, 205}, TemplateCase{"CarSport", 195, 215},
                                           TemplateCase{"CarHatch", 175, 195}, TemplateCase{"BusCity", 85, 102},
                                           TemplateCase{"BusCoach", 95, 112}, TemplateCase{"TruckBox", 75, 92},
                                           TemplateCase{"TruckTrailer", 75, 92}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kerb
