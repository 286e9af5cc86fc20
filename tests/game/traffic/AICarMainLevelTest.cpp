// The shipped "MainLevel": its navigation mesh is built from the road surfaces, and traffic
// cars knocked off their lanes there drive back and are put on their lanes again.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <map>
#include <vector>

#include "engine/core/Core.h"
#include "engine/navigation/SceneNavigation.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb::test {
namespace {

TEST(AICarMainLevelTest, KnockedOffCarsGetBackOnTheirLanes) {
  Log::Clear();
  World world;
  Result<void> r = world.LoadScene("MainLevel");
  ASSERT_TRUE(r.ok()) << r.error();
  const float dt = 1.0f / 60.0f;
  const float kShove = 20.0f;  // units per second, held for two seconds
  // The level loads itself once more on entry: the manager and mesh are those after that.
  for (int f = 0; f < 3 * 60; ++f) world.Step(dt);
  const NavMesh* mesh = SceneNavigation::Find(world);
  ASSERT_TRUE(mesh);
  EXPECT_GT(mesh->PolygonCount(), 10);
  TrafficLaneManager* mgr = TrafficLaneManager::Instance;
  ASSERT_TRUE(mgr);
  ASSERT_GT(mgr->GetTotalAIVehicles(), 0);
  // The shipped city sends knocked cars back to their lanes.
  ASSERT_EQ(mgr->TrafficActionWhenHit, ActionWhenHit::SmartAIDynamicallyRejoin);

  // Ram every car near enough to be simulated in full: knocked off, shoved sideways. The shove
  // is given once the body is free (a kinematic body keeps the lane's motion).
  std::map<AICarHandler*, float> knocked;  // car -> seconds off its lane
  std::vector<AICarHandler*> order;        // in the city's car order, so the pushes repeat
  for (VehicleTrafficData& car : mgr->CarObjects) {
    AICarHandler* h = car.CarHandler.get();
    RigidBody* rb = car.VehicleRigidbody.get();
    if (!h || !rb || !car.IsOnRoad || !rb->detectCollisions) continue;
    h->DebugBringOffRoad();
    if (car.IsOnRoad) continue;
    knocked[h] = 0.0f;
    order.push_back(h);
    if (knocked.size() >= 10) break;
  }
  ASSERT_FALSE(knocked.empty());
  for (int f = 0; f < 3; ++f) world.Step(dt);
  // A hard hit: each car is pushed sideways for two seconds, every other one to its left (across
  // the road) and the rest to its right (over the kerb), until a wall or kerb stops it; most end
  // beyond a waypoint's reach of their lane.
  std::map<AICarHandler*, Vec3> push;
  for (size_t i = 0; i < order.size(); ++i) {
    AICarHandler* h = order[i];
    knocked[h] = 3 * dt;
    ASSERT_FALSE(h->SelfRigidbody->isKinematic);
    push[h] = h->transform().right() * ((i % 2) ? -kShove : kShove);
  }
  for (int f = 0; f < 120; ++f) {
    for (auto& [h, dir] : push) {
      RigidBody* rb = h->SelfRigidbody.get();
      Vec3 v = rb->velocity();
      rb->SetVelocity(Vec3{dir.x, v.y, dir.z});
    }
    world.Step(dt);
    for (auto& [h, off] : knocked) off += dt;
  }
  std::map<AICarHandler*, float> thrown;  // car -> flat distance from its lane position
  for (auto& [h, off] : knocked) {
    Vec3 p = h->transform().position(), lane = h->SelfVehicleData->LastTargetPosition;
    thrown[h] = std::hypot(p.x - lane.x, p.z - lane.z);
  }

  // Two seconds to plan, then the drive; a car that has not made it after the give-up time is
  // handed back all the same.
  // A car put back may be knocked off again by the others' wrecks; each stretch off its lane
  // is timed on its own (`off` is the last one).
  std::map<AICarHandler*, float> longest;
  int knockedAgain = 0;
  for (int f = 0; f < 40 * 60; ++f) {
    std::map<AICarHandler*, bool> wasOn;
    for (auto& [h, off] : knocked) wasOn[h] = h->SelfVehicleData->IsOnRoad;
    world.Step(dt);
    for (auto& [h, off] : knocked) {
      if (h->SelfVehicleData->IsOnRoad) continue;
      if (wasOn[h]) {
        off = 0.0f;
        ++knockedAgain;
      }
      off += dt;
      longest[h] = std::max(longest[h], off);
    }
  }
  std::map<RejoinOutcome, int> outcomes;
  int beyondReach = 0, droveFromBeyond = 0;
  for (auto& [h, off] : knocked) {
    SCOPED_TRACE(h->gameObject().name());
    outcomes[h->lastRejoin()] += 1;
    if (thrown[h] > 15.0f) {
      ++beyondReach;
      if (h->lastRejoin() == RejoinOutcome::DroveHome) ++droveFromBeyond;
    }
    Vec3 p = h->transform().position(), up = h->transform().up(), lane = h->SelfVehicleData->LastTargetPosition;
    EXPECT_TRUE(h->SelfVehicleData->IsOnRoad)
        << "still off its lane after " << off << " s at " << p.x << "," << p.y << "," << p.z << " up.y " << up.y
        << " lane " << lane.x << "," << lane.y << "," << lane.z << " route " << h->PathData.GeneratedPath.size()
        << " path " << (h->PathData.Path ? (int)h->PathData.Path->status : -1) << " cur " << h->PathData.CurPathId
        << " speed " << h->Inputs.Speed << " reverse " << h->Inputs.WantToReverse << " acc " << h->Inputs.InputAcceleration;
    EXPECT_GE(off, 2.0f);  // not before its route was planned
    EXPECT_LE(longest[h], AICarHandler::kGiveUpSeconds + 5.0f);  // counted in its ticks, handed back at the next route
    // How it came back is known: by driving, by the give-up, for want of a route, or (None) put
    // back by the manager once the player was far away.
    if (h->lastRejoin() == RejoinOutcome::GaveUp) {
      EXPECT_GT(off, AICarHandler::kGiveUpSeconds - 0.5f);
    }
    if (h->lastRejoin() == RejoinOutcome::DroveHome) {
      EXPECT_LT(off, AICarHandler::kGiveUpSeconds);
    }
  }
  // Most cars drive home; the rest are handed back by the give-up (see docs/traffic.md).
  float farthest = 0.0f;
  for (auto& [h, d] : thrown) farthest = std::max(farthest, d);
  ::testing::Test::RecordProperty("knocked", static_cast<int>(knocked.size()));
  ::testing::Test::RecordProperty("droveHome", outcomes[RejoinOutcome::DroveHome]);
  ::testing::Test::RecordProperty("gaveUp", outcomes[RejoinOutcome::GaveUp]);
  ::testing::Test::RecordProperty("noRoute", outcomes[RejoinOutcome::NoRoute]);
  ::testing::Test::RecordProperty("farthestThrown", static_cast<int>(farthest));
  ::testing::Test::RecordProperty("knockedAgain", knockedAgain);
  EXPECT_GT(outcomes[RejoinOutcome::DroveHome] * 2, static_cast<int>(knocked.size()))
      << "drove home " << outcomes[RejoinOutcome::DroveHome] << " of " << knocked.size() << ", gave up "
      << outcomes[RejoinOutcome::GaveUp] << ", no route " << outcomes[RejoinOutcome::NoRoute];
  // Those thrown beyond a waypoint's reach had to drive the route: some of them must make it, or
  // the share above would come from the 15-unit home rule alone (see docs/traffic.md).
  ::testing::Test::RecordProperty("beyondReach", beyondReach);
  ::testing::Test::RecordProperty("droveHomeFromBeyond", droveFromBeyond);
  EXPECT_GT(farthest, 15.0f);
  EXPECT_GT(droveFromBeyond, 0) << droveFromBeyond << " of " << beyondReach;
  // The city's ground runs on under the blocks: every probe of the route builders finds it.
  for (const LogLine& l : Log::Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

}  // namespace
}  // namespace kerb::test
