// A knocked-off traffic car on the real physics and navigation mesh: it plans its route two
// seconds after the hit, drives back over the road and is put on its lane; it reverses out of
// a blockage; the wheels get the drive and the steering.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AICarTestScene.h"

namespace kerb::test {
namespace {

// Knocks the car off its lane onto the grass right of the road.
void KnockOff(AICarTestScene& s, AICarHandler* car) {
  s.Steps(10);
  car->DebugBringOffRoad();
  ASSERT_FALSE(s.Record(car).IsOnRoad);
  Vec3 p = car->transform().position();
  car->SelfRigidbody->SetPosition({9, 0.6f, p.z});
  car->SelfRigidbody->SetRotation(Quat::Euler(0, 20, 0));
  car->SelfRigidbody->SetVelocity({0, 0, 0});
}

TEST(AICarFreeDrivingTest, PlansTwoSecondsAfterTheHitDrivesBackAndRejoinsItsLane) {
  AICarTestScene s;
  s.BuildNavMesh();
  AICarHandler* car = s.SpawnCar(0.3f);
  ASSERT_TRUE(car);
  KnockOff(s, car);
  // Thrown 40 units back down the road: the way home is a drive along it.
  const Vec3 left = s.Record(car).LastTargetPosition;
  Vec3 p0 = car->SelfRigidbody->position();
  car->SelfRigidbody->SetPosition({p0.x, p0.y, left.z - 40.0f});
  s.Steps(114);  // 1.9 s
  // Its lane record waits where the car left it.
  EXPECT_NEAR(s.Record(car).LastTargetPosition.z, left.z, 0.01f);
  EXPECT_FALSE(car->IsBuildingRoute());
  EXPECT_FALSE(car->PathData.HasPathGenerated);
  s.Steps(12);
  EXPECT_TRUE(car->IsBuildingRoute());
  ASSERT_TRUE(s.StepUntil([&] { return car->PathData.HasPathGenerated; }, 10.0f));
  ASSERT_GE(car->PathData.GeneratedPath.size(), 2u);
  for (size_t i = 0; i + 1 < car->PathData.GeneratedPath.size(); ++i)
    EXPECT_NEAR(car->PathData.GeneratedPath[i].x, -2.6f, 0.5f) << i;

  // It drives along the road, wheels turning, until it is home where it left.
  float furthest = car->transform().position().z;
  bool home = s.StepUntil(
      [&] {
        Vec3 p = car->transform().position();
        if (!s.Record(car).IsOnRoad) {
          furthest = std::max(furthest, p.z);
        }
        return s.Record(car).IsOnRoad;
      },
      60.0f);
  ASSERT_TRUE(home);
  // Along the road to within reach of where it left (some 25 units of driving).
  EXPECT_GT(furthest, left.z - 15.0f);
  EXPECT_NEAR(s.Record(car).LastTargetPosition.z, left.z, 0.5f);  // one lane step since
  // Back on the lane: carried by the manager again.
  EXPECT_TRUE(car->SelfRigidbody->isKinematic);
  EXPECT_FALSE(car->CacheIsWheelColliderActive);
  EXPECT_FALSE(car->IsHazardsActive);
  EXPECT_EQ(car->lastRejoin(), RejoinOutcome::DroveHome);
  s.Steps(2);
  Vec3 p = car->transform().position();
  EXPECT_NEAR(p.x, 3.0f, 0.5f);
  EXPECT_EQ(Log::Count(LogLevel::Error), 0);
}

// How a free drive ends, told apart: driven home, handed back for want of a route, or handed
// back by the give-up when the car cannot get out.
TEST(AICarFreeDrivingTest, EachWayBackIsToldApart) {
  struct Case {
    const char* name;
    bool navMesh, walledIn;
    RejoinOutcome outcome;
    float earliest, latest;  // seconds off the lane
  };
  const std::vector<Case> cases = {
      {"clear road", true, false, RejoinOutcome::DroveHome, 3.0f, 25.0f},
      {"no navigation mesh", false, false, RejoinOutcome::NoRoute, 2.0f, 2.5f},
      {"walled in", true, true, RejoinOutcome::GaveUp, AICarHandler::kGiveUpSeconds, AICarHandler::kGiveUpSeconds + 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AICarTestScene s;
    if (c.navMesh) s.BuildNavMesh();
    AICarHandler* car = s.SpawnCar(0.3f);
    EXPECT_TRUE(car);
    if (!car) continue;
    KnockOff(s, car);
    EXPECT_EQ(car->lastRejoin(), RejoinOutcome::None);
    if (c.walledIn) {
      // Far out on the grass, well beyond the reach that counts as home, boxed in by walls.
      Vec3 p = car->SelfRigidbody->position();
      p.x = -30;
      car->SelfRigidbody->SetPosition(p);
      for (int side = 0; side < 4; ++side) {
        GameObject* wall = s.world.CreateObject("Wall");
        wall->SetLayer(AICarTestScene::kObstacleLayer);
        Vec3 offset = side == 0 ? Vec3{0, 1, 5} : side == 1 ? Vec3{0, 1, -5} : side == 2 ? Vec3{4, 1, 0} : Vec3{-4, 1, 0};
        wall->transform().SetPosition(p + offset);
        wall->AddComponent<BoxCollider>()->size = side < 2 ? Vec3{9, 3, 1} : Vec3{1, 3, 11};
      }
    }
    float off = 0;
    bool home = s.StepUntil(
        [&] {
          if (!s.Record(car).IsOnRoad) off += 1.0f / 60.0f;
          return s.Record(car).IsOnRoad;
        },
        40.0f);
    EXPECT_TRUE(home);
    EXPECT_EQ(car->lastRejoin(), c.outcome);
    EXPECT_GE(off, c.earliest);
    EXPECT_LE(off, c.latest);
  }
}

TEST(AICarFreeDrivingTest, DrivingGivesTheWheelsTorqueAndSteering) {
  AICarTestScene s;
  s.BuildNavMesh();
  AICarHandler* car = s.SpawnCar(0.3f);
  KnockOff(s, car);
  ASSERT_TRUE(s.StepUntil([&] { return car->PathData.HasPathGenerated; }, 10.0f));
  s.Steps(30);
  WheelCollider* front = car->Config.FrontWheels[0].get();
  WheelCollider* rear = car->Config.RearWheels[0].get();
  EXPECT_TRUE(front->enabled());
  EXPECT_GT(std::fabs(rear->motorTorque), 0.0f);
  EXPECT_NEAR(front->motorTorque * 2.0f, car->Config.RearWheels[1]->motorTorque, 1e-3f + std::fabs(rear->motorTorque));
  EXPECT_NEAR(front->forwardFriction.stiffness, car->Config.ForwardStiffness / car->Config.Slip, 1e-4f);
  EXPECT_LE(std::fabs(front->steerAngle), car->Config.MaxSteer * 0.9f + 1e-3f);
  EXPECT_GT(std::fabs(car->Inputs.Speed), 1.0f);
}

TEST(AICarFreeDrivingTest, ReversesOutOfABlockage) {
  AICarTestScene s;
  s.BuildNavMesh();
  AICarHandler* car = s.SpawnCar(0.3f);
  KnockOff(s, car);
  ASSERT_TRUE(s.StepUntil([&] { return car->PathData.HasPathGenerated; }, 10.0f));
  // A wall right across the car's way.
  Vec3 p = car->transform().position();
  Vec3 ahead = car->transform().forward();
  GameObject* wall = s.world.CreateObject("Wall");
  wall->SetLayer(AICarTestScene::kObstacleLayer);
  wall->transform().SetPosition(p + ahead * 6.0f + Vec3{0, 1, 0});
  wall->transform().SetRotation(car->transform().rotation());
  wall->AddComponent<BoxCollider>()->size = {30, 3, 1};
  ASSERT_TRUE(s.StepUntil([&] { return car->Inputs.WantToReverse; }, 8.0f));
  EXPECT_EQ(car->Inputs.InputAcceleration, -0.2f);
  // It backs away from the wall.
  float before = Dot(car->transform().position() - wall->transform().position(), -ahead);
  s.Steps(180);
  float after = Dot(car->transform().position() - wall->transform().position(), -ahead);
  EXPECT_GT(after, before + 1.0f);
}

TEST(AICarFreeDrivingTest, VisionInACrowdSeesTheOtherCarsNotItself) {
  AICarTestScene s;
  // As shipped: other traffic cars are obstacles, so the car's own layer is in the mask.
  s.mgr->ObstacleLayer = (1u << AICarTestScene::kObstacleLayer) | (1u << AICarTestScene::kTrafficLayer);
  AICarHandler* car = s.SpawnCar(0.3f);
  ASSERT_TRUE(car);
  Vec3 at = car->transform().position();
  // Cars of the same make parked round it, facing the same way: ahead (centre ray), ahead on
  // the right (+20 degree ray), ahead on the left (-40 degree ray), and one right behind it.
  Result<ObjectTemplate*> found = s.world.templates().Get("AICar");
  ASSERT_TRUE(found.ok()) << found.error();
  ObjectTemplate* tmpl = found.value();
  auto park = [&](float angle, float distance) {
    Vec3 p = at + Quat::AngleAxis(angle, Vec3::Up()) * Vec3{0, 0, distance};
    GameObject* o = s.world.Instantiate(*tmpl->root, p, Quat::Identity(), nullptr);
    EXPECT_TRUE(o);
  };
  park(0, 9);
  park(20, 11);
  park(-40, 11);
  park(180, 5);
  for (int i = 0; i < 4; ++i) car->UpdateRaycasts();
  ASSERT_EQ(car->RaycastHitDistance.size(), 4u);
  const std::vector<float>& d = car->RaycastHitDistance;  // rays at -40, -20, 0, +20 degrees
  // Its own box holds the sphere's start and would read 0 on every ray.
  EXPECT_NEAR(d[2], 9.0f - 2.1f - 0.92f, 0.1f);  // the car ahead's tail, touched by a sphere of 1
  EXPECT_GT(d[0], 4.0f);
  EXPECT_LT(d[0], 10.0f);
  EXPECT_EQ(d[1], -1.0f);  // a gap in the crowd
  EXPECT_GT(d[3], 4.0f);
  EXPECT_LT(d[3], 10.0f);
}

TEST(AICarFreeDrivingTest, APhysicalCarBlinksAndStaysUntilReset) {
  AICarTestScene s(ActionWhenHit::StopBecomePhysical);
  AICarHandler* car = s.SpawnCar(0.5f);
  s.Steps(10);
  car->DebugBringOffRoad();
  s.Steps(300);
  EXPECT_FALSE(s.Record(car).IsOnRoad);
  EXPECT_FALSE(car->PathData.HasPathGenerated);
  EXPECT_TRUE(car->IsHazardsActive);
  // The free car has fallen onto its wheels on the road.
  EXPECT_LT(std::fabs(car->SelfRigidbody->velocity().y), 0.2f);
  // The manager resets it once the player is far away.
  s.player->transform().SetPosition({-10, 1, 2000});
  ASSERT_TRUE(s.StepUntil([&] { return s.Record(car).IsOnRoad; }, 8.0f));
  EXPECT_FALSE(car->IsHazardsActive);
  EXPECT_EQ(car->VehicleHealth, 1.0f);
}

}  // namespace
}  // namespace kerb::test
