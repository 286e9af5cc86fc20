// Kinematic bodies that detect no collisions wait out of Bullet's broadphase, and still-standing
// kinematic bodies keep their boxes: the queries, wheels and contacts must not notice.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PhysicsTestScene.h"

namespace kerb::test {
namespace {

constexpr float kStep = 0.02f;

// Ground, and a kinematic 2 x 1 x 4 block driven along +x by its transform as a traffic car is,
// to a crate resting beside its end (which keeps a detecting block in the broadphase).
struct DrivenBlock {
  World world;
  GameObject* block = nullptr;
  RigidBody* body = nullptr;

  explicit DrivenBlock(bool detect) {
    MakeGround(world);
    MakeBox(world, "Crate", {20, 0.5f, 5}, {1, 1, 1}, 1);
    block = MakeBox(world, "Block", {0, 0.5f, 0}, {2, 1, 4}, 1);
    body = block->GetComponent<RigidBody>();
    body->isKinematic = true;
    body->detectCollisions = detect;
    world.Step(kStep);
    for (int i = 1; i <= 50; ++i) {
      block->transform().SetPosition({0.4f * i, 0.5f, 0});
      world.Step(kStep);
    }
  }
  PhysicsWorld& physics() { return world.Module<PhysicsWorld>(); }
};

std::string NameOf(const Collider* c) { return c ? c->gameObject().name() : "nothing"; }

struct QueryAnswer {
  std::string what;
  float distance = -1;
  Vec3 point, normal;
};

// The same questions asked of both worlds.
std::vector<QueryAnswer> Ask(PhysicsWorld& pw) {
  std::vector<QueryAnswer> out;
  RaycastHit hit;
  auto one = [&](const std::string& label, bool found) {
    out.push_back(found ? QueryAnswer{label + ":" + NameOf(hit.collider), hit.distance, hit.point, hit.normal}
                        : QueryAnswer{label + ":nothing"});
  };
  one("down at the new place", pw.Raycast({20, 5, 0.5f}, Vec3::Down(), hit));
  one("down at the start", pw.Raycast({0, 5, 0.5f}, Vec3::Down(), hit));
  one("along from the side", pw.Raycast({20, 0.5f, -10}, Vec3::Forward(), hit));
  for (const RaycastHit& h : pw.RaycastAll({20.5f, 5, 1}, Vec3::Down()))
    out.push_back({"all:" + NameOf(h.collider), h.distance, h.point, h.normal});
  one("sphere from the side", pw.SphereCast({30, 0.6f, 0}, 0.5f, Vec3::Left(), hit));
  one("sphere over the roof", pw.SphereCast({30, 1.6f, 0}, 0.5f, Vec3::Left(), hit));
  // Overlaps come in no promised order.
  std::vector<std::string> overlaps;
  for (Collider* c : pw.OverlapSphere({21.2f, 0.5f, 0}, 0.5f)) overlaps.push_back("overlap:" + NameOf(c));
  for (Collider* c : pw.OverlapSphere({0, 0.5f, 0}, 0.4f)) overlaps.push_back("overlap at the start:" + NameOf(c));
  std::sort(overlaps.begin(), overlaps.end());
  for (const std::string& o : overlaps) out.push_back({o});
  return out;
}

TEST(QuietBodiesTest, AParkedBodyAnswersEveryQueryAsOneInTheBroadphase) {
  DrivenBlock parked(false), present(true);
  ASSERT_EQ(parked.physics().parkedBodyCount(), 1);
  ASSERT_EQ(present.physics().parkedBodyCount(), 0);
  const std::vector<QueryAnswer> a = Ask(parked.physics()), b = Ask(present.physics());
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(b[i].what);
    EXPECT_EQ(a[i].what, b[i].what);
    EXPECT_EQ(a[i].distance, b[i].distance);
    EXPECT_EQ(a[i].point, b[i].point);
    EXPECT_EQ(a[i].normal, b[i].normal);
  }
  // And the answers are those of a block at its new place, not at its start.
  auto has = [&](const std::string& w) {
    for (const QueryAnswer& q : a)
      if (q.what == w) return true;
    return false;
  };
  EXPECT_TRUE(has("down at the new place:Block"));
  EXPECT_TRUE(has("down at the start:Ground"));
  EXPECT_TRUE(has("along from the side:Block"));
  EXPECT_TRUE(has("all:Block"));
  EXPECT_TRUE(has("all:Ground"));
  EXPECT_TRUE(has("sphere from the side:Block"));
  EXPECT_TRUE(has("sphere over the roof:nothing"));
  EXPECT_TRUE(has("overlap:Block"));
  EXPECT_FALSE(has("overlap at the start:Block"));
  RaycastHit hit;
  ASSERT_TRUE(parked.physics().Raycast({20, 5, 0.5f}, Vec3::Down(), hit));
  EXPECT_NEAR(hit.distance, 4, 1e-4f);
  EXPECT_EQ(hit.rigidbody, parked.body);
  // A layer the query leaves out hides the parked block as it does any other.
  EXPECT_FALSE(parked.physics().Raycast({20, 5, 0.5f}, Vec3::Down(), hit, {.mask = 0}));
}

TEST(QuietBodiesTest, ADistantDetectingBodyWaitsOutsideAndStillMeetsWhatComes) {
  World world;
  GameObject* wall = MakeBox(world, "Wall", {0, 0, 0}, {1, 4, 4}, 1);
  auto* wallBody = wall->GetComponent<RigidBody>();
  wallBody->isKinematic = true;
  auto* wallProbe = wall->AddComponent<PhysicsProbe>();
  GameObject* ball = MakeSphere(world, "Ball", {-80, 0, 0}, 0.5f, 1);
  auto* ballBody = ball->GetComponent<RigidBody>();
  ballBody->useGravity = false;
  world.Step(kStep);
  ballBody->SetVelocity({40, 0, 0});
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  world.Step(kStep);
  EXPECT_EQ(pw.parkedBodyCount(), 1) << "nothing near the wall yet";
  // Two metres a step: the wall comes back in time for the ball, whose box is far smaller
  // than its stride.
  int parkedSteps = 0;
  while (ball->transform().position().x < -5) {
    parkedSteps += pw.parkedBodyCount();
    world.Step(kStep);
  }
  EXPECT_GT(parkedSteps, 20);
  StepSeconds(world, 0.5f);
  EXPECT_EQ(wallProbe->Count("contact"), 1);
  // Stopped by the wall's face at x = -0.5 (nothing bounces by default), not through it.
  EXPECT_NEAR(ballBody->velocity().x, 0, 0.5f);
  EXPECT_NEAR(ball->transform().position().x, -1.0f, 0.05f);

  // A trigger is something it could touch too: driven through one far from any dynamic body,
  // the wall enters and leaves it.
  GameObject* zone = MakeBox(world, "Zone", {0, 0, 60}, {4, 4, 4}, 0, false);
  zone->GetComponent<Collider>()->isTrigger = true;
  auto* zoneProbe = zone->AddComponent<PhysicsProbe>();
  for (int i = 1; i <= 100; ++i) {
    wall->transform().SetPosition({0, 0, 1.2f * i});
    world.Step(kStep);
  }
  EXPECT_EQ(zoneProbe->Count("enter"), 1);
  EXPECT_EQ(zoneProbe->Count("exit"), 1);
}

TEST(QuietBodiesTest, AParkedBodyComesBackAndCollidesWhenItDetectsAgain) {
  World world;
  MakeGround(world);
  GameObject* deck = MakeBox(world, "Deck", {0, 2, 0}, {6, 0.5f, 6}, 1);
  auto* deckBody = deck->GetComponent<RigidBody>();
  deckBody->isKinematic = true;
  deckBody->detectCollisions = false;
  auto* deckProbe = deck->AddComponent<PhysicsProbe>();
  GameObject* first = MakeBox(world, "First", {0, 4, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 1.5f);
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  EXPECT_EQ(pw.parkedBodyCount(), 1);
  EXPECT_NEAR(first->transform().position().y, 0.5f, 0.02f) << "through the parked deck to the ground";
  EXPECT_TRUE(deckProbe->events.empty());

  // Driven elsewhere while parked, then back to detecting: the next box lands on it there.
  for (int i = 1; i <= 25; ++i) {
    deck->transform().SetPosition({0.4f * i, 2, 0});
    world.Step(kStep);
  }
  deckBody->detectCollisions = true;
  GameObject* second = MakeBox(world, "Second", {10, 4, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 1.5f);
  EXPECT_EQ(pw.parkedBodyCount(), 0);
  EXPECT_NEAR(second->transform().position().y, 2.75f, 0.03f) << "resting on the deck";
  EXPECT_EQ(deckProbe->Count("contact"), 1);
  EXPECT_NEAR(first->transform().position().y, 0.5f, 0.02f);
}

TEST(QuietBodiesTest, AStillKinematicBodyKeepsCollidingAndTakesItsNewBoxWhenMoved) {
  World world;
  MakeGround(world);
  GameObject* deck = MakeBox(world, "Deck", {0, 2, 0}, {4, 0.5f, 4}, 1);
  deck->GetComponent<RigidBody>()->isKinematic = true;
  StepSeconds(world, 2.0f);  // standing still long enough to settle in the broadphase
  GameObject* crate = MakeBox(world, "Crate", {0, 4, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 1.5f);
  ASSERT_NEAR(crate->transform().position().y, 2.75f, 0.03f) << "the still deck holds what falls on it";

  // Moved by a script in one go, then still again.
  deck->transform().SetPosition({30, 2, 0});
  StepSeconds(world, 0.5f);
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  RaycastHit hit;
  ASSERT_TRUE(pw.Raycast({30, 5, 0}, Vec3::Down(), hit));
  EXPECT_EQ(NameOf(hit.collider), "Deck");
  ASSERT_TRUE(pw.Raycast({0, 5, 0}, Vec3::Down(), hit));
  EXPECT_EQ(NameOf(hit.collider), "Crate");
  GameObject* other = MakeBox(world, "Other", {30, 4, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 1.5f);
  EXPECT_NEAR(other->transform().position().y, 2.75f, 0.03f) << "lands on the deck at its new place";
  EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.03f) << "its support went away";
}

// The height a car settles at on a kinematic deck at y = 0 over ground far below.
float CarHeightOnDeck(bool deckDetects) {
  World world;
  MakeGround(world, -20);
  GameObject* deck = MakeBox(world, "Deck", {0, -0.5f, 0}, {20, 1, 20}, 1);
  auto* rb = deck->GetComponent<RigidBody>();
  rb->isKinematic = true;
  rb->detectCollisions = deckDetects;
  Car car = MakeCar(world);
  StepSeconds(world, 2.0f);
  EXPECT_EQ(world.Module<PhysicsWorld>().parkedBodyCount(), deckDetects ? 0 : 1);
  for (WheelCollider* w : car.wheels) EXPECT_TRUE(w->isGrounded());
  return car.root->transform().position().y;
}

TEST(QuietBodiesTest, WheelsStandOnAParkedBodyAsOnAnyOther) {
  const float parked = CarHeightOnDeck(false), present = CarHeightOnDeck(true);
  EXPECT_GT(parked, 0.3f);
  EXPECT_NEAR(parked, present, 1e-4f);
}

TEST(QuietBodiesTest, AColliderHungUnderAnotherBodyRidesItAfterOnlyWheelsChanged) {
  World world;
  MakeGround(world, -20);
  GameObject* a = MakeBox(world, "A", {0, 2, 0}, {1, 1, 1}, 1);
  GameObject* b = MakeBox(world, "B", {10, 2, 0}, {1, 1, 1}, 1);
  for (GameObject* o : {a, b}) o->GetComponent<RigidBody>()->isKinematic = true;
  GameObject* plate = world.CreateObject("Plate", a);
  plate->transform().SetLocalPosition({0, 0, 3});
  plate->AddComponent<BoxCollider>()->size = {2, 0.2f, 2};
  auto* wheel = world.CreateObject("Wheel", a)->AddComponent<WheelCollider>();
  world.Step(kStep);
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  RaycastHit hit;
  ASSERT_TRUE(pw.Raycast({0, 5, 3}, Vec3::Down(), hit));
  ASSERT_EQ(NameOf(hit.collider), "Plate");

  plate->transform().SetParent(&b->transform(), false);
  plate->transform().SetLocalPosition({0, 0, 3});
  wheel->SetEnabled(false);  // the only registration that changes
  world.Step(kStep);
  b->transform().SetPosition({10, 2, 20});
  world.Step(kStep);
  ASSERT_TRUE(pw.Raycast({10, 5, 23}, Vec3::Down(), hit)) << "the plate moved with B";
  EXPECT_EQ(NameOf(hit.collider), "Plate");
  EXPECT_FALSE(pw.Raycast({0, 5, 3}, Vec3::Down(), hit, {.maxDistance = 10}));
}

}  // namespace
}  // namespace kerb::test
