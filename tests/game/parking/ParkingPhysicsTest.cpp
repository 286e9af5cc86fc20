// The parking place and the obstacles on real physics: trigger volumes set and clear the six
// flags as a vehicle body with nose and tail colliders comes and goes, and a counted hit comes
// from a contact that begins, once per touch.
#include "LevelFixture.h"
#include "engine/physics/BoxCollider.h"
#include "engine/graphics/Animation.h"
#include "game/parking/CollisionItem.h"
#include "game/parking/Door.h"

namespace kerb::test {
namespace {

class ParkingPhysicsTest : public LevelFixture {
 protected:
  RigidBody* body = nullptr;

  static void Trigger(GameObject& o, Vec3 position, Vec3 size) {
    o.transform().SetPosition(position);
    auto* box = o.AddComponent<BoxCollider>();
    box->size = size;
    box->isTrigger = true;
  }
  static void Solid(GameObject& o, Vec3 localPosition, Vec3 size) {
    o.transform().SetLocalPosition(localPosition);
    o.AddComponent<BoxCollider>()->size = size;
  }

  // A place 2 by 5 at the origin facing +z; a vehicle 2 by 4.6 floating (no gravity) at `at`
  // with heading `heading`; nose and tail colliders 2.4 ahead and behind its centre.
  void BuildOnPhysics(Vec3 at, float heading) {
    Build();
    const Vec3 cornerAt[4] = {{-0.8f, 0, 1.9f}, {0.8f, 0, 1.9f}, {-0.8f, 0, -1.9f}, {0.8f, 0, -1.9f}};
    for (int i = 0; i < 4; ++i) Trigger(corners[i]->gameObject(), cornerAt[i], {0.5f, 1, 0.5f});
    Trigger(front->gameObject(), {0, 0, 2.5f}, {1.2f, 1, 0.5f});
    Trigger(back->gameObject(), {0, 0, -2.5f}, {1.2f, 1, 0.5f});

    player->transform().SetPositionAndRotation(at, Quat::Euler(0, heading, 0));
    player->AddComponent<BoxCollider>()->size = {2, 1, 4.6f};
    Solid(*nose, {0, 0, 2.4f}, {0.3f, 0.3f, 0.3f});
    Solid(*tail, {0, 0, -2.4f}, {0.3f, 0.3f, 0.3f});
    body = player->GetComponent<RigidBody>();
    body->useGravity = false;
    body->angularDrag = 0;
  }
  void MoveTo(Vec3 p) { body->SetPosition(p); }
};

TEST_F(ParkingPhysicsTest, StandingInPlaceFinishesOnlyFacingTheRightWay) {
  struct Case {
    float heading;
    bool finishes;
  };
  for (Case c : {Case{0, true}, Case{180, false}}) {
    SCOPED_TRACE(c.heading);
    TearDownLevel();
    BuildOnPhysics({0, 0, -20}, c.heading);
    Seconds(0.5);
    EXPECT_FALSE(manager->t0 || manager->t1 || manager->t2 || manager->t3 || manager->tFront || manager->tBack);
    MoveTo({0, 0, 0});
    Seconds(0.5);
    EXPECT_TRUE(manager->t0 && manager->t1 && manager->t2 && manager->t3) << "the body covers the corners";
    EXPECT_EQ(manager->tFront, c.finishes);
    EXPECT_EQ(manager->tBack, c.finishes);
    Seconds(4.0);
    EXPECT_EQ(manager->FinisheD, c.finishes);
    EXPECT_EQ(finishMenu->activeSelf(), c.finishes);
  }
}

TEST_F(ParkingPhysicsTest, LeavingBeforeFourSecondsClearsTheFlagsAndReentryStartsAgain) {
  BuildOnPhysics({0, 0, 0}, 0);
  Seconds(3.9);
  EXPECT_TRUE(manager->isFinish);
  EXPECT_EQ(countDown->text, "0");
  MoveTo({0, 0, -20});
  Seconds(0.25);
  EXPECT_FALSE(manager->t0 || manager->t1 || manager->t2 || manager->t3 || manager->tFront || manager->tBack);
  EXPECT_FALSE(manager->isFinish);
  Seconds(2);
  EXPECT_FALSE(manager->FinisheD);
  MoveTo({0, 0, 0});
  Seconds(0.1);
  EXPECT_EQ(countDown->text, "3");
  Seconds(3.5);
  EXPECT_FALSE(manager->FinisheD) << "a full four seconds again";
  Seconds(0.6);
  EXPECT_TRUE(manager->FinisheD);
}

TEST_F(ParkingPhysicsTest, PressingIntoAnObstacleCountsOnceAndAFreshTouchAfterTheCooldownAgain) {
  BuildOnPhysics({0, 0, -20}, 0);
  GameObject* wall = W().CreateObject("Wall");
  wall->transform().SetPosition({0, 0, -12});
  wall->AddComponent<BoxCollider>()->size = {6, 2, 1};
  wall->AddComponent<CollisionItem>();
  Frames(1);
  // Press on for four seconds: one touch, one count, however long it lasts.
  for (int f = 0; f < 4 * 64; ++f) {
    body->SetVelocity({0, 0, 3});
    Frames(1);
  }
  EXPECT_EQ(manager->CollisionCount, 1);
  EXPECT_EQ(collisionText->text, "1");
  // Back off, then touch again: past the cooldown, a new touch counts.
  for (int f = 0; f < 64; ++f) {
    body->SetVelocity({0, 0, -3});
    Frames(1);
  }
  for (int f = 0; f < 2 * 64; ++f) {
    body->SetVelocity({0, 0, 3});
    Frames(1);
  }
  EXPECT_EQ(manager->CollisionCount, 2);
}

// A vehicle whose body and cabin are both tagged "Player" drives through a gate at 2 m/s: the
// gate opens when the body's nose enters, is not rewound when the cabin follows, and closes only
// when the last of the two has left.
TEST_F(ParkingPhysicsTest, ADoorOpensOnTheFirstPlayerColliderAndClosesAfterTheLast) {
  GameObject* gate = W().CreateObject("Gate");
  GameObject* panel = W().CreateObject("Panel", gate);
  Trigger(*gate, {0, 0, 0}, {4, 2, 0.5f});
  auto* anim = gate->AddComponent<Animation>();
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "Open";
  clip->wrapMode = WrapMode::Once;
  clip->SetCurve("Panel", AnimatedProperty::Position, {{0, {0, 0, 0}}, {2, {0, 4, 0}}});
  anim->AddClip(clip, "Open");
  anim->playAutomatically = false;
  auto* door = gate->AddComponent<Door>();

  GameObject* car = W().CreateObject("Car");
  car->SetTag("Player");
  car->transform().SetPosition({0, 0, -5});
  car->AddComponent<BoxCollider>()->size = {2, 1, 4.6f};  // z from -2.3 to 2.3
  GameObject* cabin = W().CreateObject("Cabin", car);
  cabin->SetTag("Player");
  Solid(*cabin, {0, 0.8f, -0.2f}, {1.8f, 0.6f, 2});  // z from -1.2 to 0.8
  auto* carBody = car->AddComponent<RigidBody>();
  carBody->useGravity = false;
  carBody->SetVelocity({0, 0, 2});
  auto height = [&] { return panel->transform().localPosition().y; };

  Seconds(1.9);  // the body entered at 1.225 s, the cabin not yet
  EXPECT_EQ(door->playerCollidersInside(), 1);
  EXPECT_NEAR(height(), 1.35f, 0.15f);
  Seconds(0.6);  // the cabin entered at 1.975 s
  EXPECT_EQ(door->playerCollidersInside(), 2);
  EXPECT_NEAR(height(), 2.55f, 0.15f) << "not rewound by the second collider";
  Seconds(1.0);  // the cabin left at 3.225 s, the body is still in the gate
  EXPECT_EQ(door->playerCollidersInside(), 1);
  EXPECT_NEAR(height(), 4.0f, 0.01f) << "still open";
  Seconds(0.8);  // the body left at 3.775 s
  EXPECT_EQ(door->playerCollidersInside(), 0);
  EXPECT_LT(height(), 3.5f) << "closing";
}

}  // namespace
}  // namespace kerb::test
