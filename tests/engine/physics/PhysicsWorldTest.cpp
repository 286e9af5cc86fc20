// The physics world on real Bullet: contact reports, triggers, the layer matrix, ray and
// sphere casts, static colliders following their objects, geometry for navigation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "PhysicsTestScene.h"

#include "engine/base/Json.h"

namespace kerb::test {
namespace {

// The parameter is the drop height in metres, taken from the Heights values below.
class PhysicsWorldContactTest : public ::testing::TestWithParam<float> {};

// A box is dropped from a known height and both parties' probes are compared with the free-fall
// formulas, v = sqrt(2gh) and t = sqrt(2h/g). From 5 m that is about 9.9 m/s after about 1.01 s.
TEST_P(PhysicsWorldContactTest, ReportsImpactSpeedOfADropOnBothObjects) {
  const float height = GetParam();  // of the body's bottom above the ground
  World world;
  GameObject* ground = MakeGround(world);
  auto* groundProbe = ground->AddComponent<PhysicsProbe>();
  // The position is the box's centre, so half its 1 m size is added to put its bottom face at
  // `height`.
  GameObject* box = MakeBox(world, "Box", {0, height + 0.5f, 0}, {1, 1, 1}, 3);
  auto* probe = box->AddComponent<PhysicsProbe>();
  // The fall time plus one second, so the box also lies on the ground for a while; a contact
  // reported again while resting would raise the count above one.
  StepSeconds(world, std::sqrt(2 * height / 9.81f) + 1.0f);

  // Fatal on purpose, as are the checks on the ground's count and on the contact points: the code
  // below indexes element 0 of these lists.
  ASSERT_EQ(probe->Count("contact"), 1) << "a resting body does not begin new contacts";
  ASSERT_EQ(groundProbe->Count("contact"), 1);
  const Contact& c = probe->contacts[0];
  // About 4.43 m/s from 1 m and 14.0 m/s from 10 m. The tolerance grows with the speed and has a
  // fixed part as well, since the body gains speed in whole steps and does not meet the ground at
  // the exact moment of the formula.
  const float expected = std::sqrt(2 * 9.81f * height);
  // Other (ground) minus this (falling): pointing up with the impact speed.
  EXPECT_NEAR(c.relativeVelocity.y, expected, 0.02f * expected + 0.06f);
  EXPECT_NEAR(c.relativeVelocity.x, 0, 0.01f);
  EXPECT_EQ(c.gameObject, ground);
  EXPECT_EQ(c.collider, ground->GetComponent<Collider>());
  EXPECT_EQ(c.thisCollider, box->GetComponent<Collider>());
  // The ground carries no rigid body, so the box sees a collider and an object but a null body.
  // The ground's own report, further down, does name the box's body.
  EXPECT_EQ(c.rigidbody, nullptr);
  ASSERT_FALSE(c.contacts.empty());
  for (const ContactPoint& p : c.contacts) {
    // Each side gets the normal pointing towards itself: +1 in y here for the box, -1 in the
    // ground's copy of the same contact.
    EXPECT_NEAR(p.normal.y, 1, 1e-3f);  // from the ground towards the box
    EXPECT_NEAR(p.point.y, 0, 0.05f);
    // Half the box's width plus a centimetre of slack: the points must lie under the box.
    EXPECT_LE(std::fabs(p.point.x), 0.51f);
  }
  const Contact& g = groundProbe->contacts[0];
  // The two reports describe one impact from opposite sides, so the relative velocities must
  // cancel almost exactly, much closer than either one matches the formula.
  EXPECT_NEAR(g.relativeVelocity.y, -c.relativeVelocity.y, 1e-5f);
  EXPECT_EQ(g.rigidbody, box->GetComponent<RigidBody>());
  EXPECT_NEAR(g.contacts[0].normal.y, -1, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Heights, PhysicsWorldContactTest, ::testing::Values(1.0f, 5.0f, 10.0f));

// The collider sits on a child object while the rigid body and the probe sit on the parent. The
// contact must reach the parent's probe and still name the child's collider.
TEST(PhysicsWorldTest, CompoundChildColliderIsNamedInTheContact) {
  World world;
  MakeGround(world);
  GameObject* body = world.CreateObject("Body");
  body->transform().SetPosition({0, 2, 0});
  body->AddComponent<RigidBody>();
  auto* probe = body->AddComponent<PhysicsProbe>();
  GameObject* foot = world.CreateObject("Foot", body);
  // The foot's centre starts at y = 1 and its lowest point at 0.75, while the body's own box ends
  // at 1.75. The foot therefore lands first, and contacts[0] has to be its contact.
  foot->transform().SetLocalPosition({0, -1, 0});
  auto* footCollider = foot->AddComponent<SphereCollider>();
  footCollider->radius = 0.25f;
  body->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
  StepSeconds(world, 1.5f);
  // Further contacts are allowed here; what matters is which collider the first one names.
  ASSERT_GE(probe->contacts.size(), 1u);
  EXPECT_EQ(probe->contacts[0].thisCollider, footCollider);
  EXPECT_EQ(footCollider->attachedRigidbody(), body->GetComponent<RigidBody>());
  // Resting on the foot sphere: its centre a radius above the ground.
  EXPECT_NEAR(foot->transform().position().y, 0.25f, 0.03f);
}

// ----- triggers -----

struct TriggerCase {
  // Used as the test's name suffix, so it must be unique within the suite and made of characters
  // that GoogleTest accepts in names.
  const char* name;
  // A std::string, so that the == tests against literals in the test body compare text and not
  // pointers.
  std::string ending;  // how the inside collider stops being inside
};

// Each case shares the same way into the zone and differs in how the overlap ends.
class PhysicsWorldTriggerTest : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(PhysicsWorldTriggerTest, EnterStayEachStepAndASingleExit) {
  const TriggerCase& tc = GetParam();
  World world;
  // The zone spans -2 to 2 on each axis and has no rigid body; the ball is the moving party.
  GameObject* zone = MakeBox(world, "Zone", {0, 0, 0}, {4, 4, 4}, 0, false);
  zone->GetComponent<BoxCollider>()->isTrigger = true;
  auto* zoneProbe = zone->AddComponent<PhysicsProbe>();
  GameObject* ball = MakeSphere(world, "Ball", {-5, 0, 0}, 0.5f, 1);
  auto* ballProbe = ball->AddComponent<PhysicsProbe>();
  auto* rb = ball->GetComponent<RigidBody>();
  // Without gravity the ball keeps to the x axis and stays where it is stopped, so the number of
  // steps inside depends on nothing else.
  rb->useGravity = false;
  rb->SetVelocity({5, 0, 0});
  // Reaches the zone's face (x = -2) after about 0.5 s; stop it inside.
  StepSeconds(world, 1.0f);
  // After one second at 5 m/s the ball's centre has gone from x = -5 to about 0, the middle of the
  // zone, well clear of its faces.
  rb->SetVelocity({});
  ASSERT_EQ(zoneProbe->Count("enter"), 1);
  ASSERT_EQ(ballProbe->Count("enter"), 1);
  EXPECT_EQ(zoneProbe->events.front().other, "Ball");
  EXPECT_EQ(ballProbe->events.front().other, "Zone");
  // The stays so far depend on the exact entering step, so the test counts from here: 0.2 s in
  // steps of 0.02 s must add exactly ten.
  int staysBefore = zoneProbe->Count("stay");
  StepSeconds(world, 0.2f);  // ten steps inside
  EXPECT_EQ(zoneProbe->Count("stay"), staysBefore + 10);
  EXPECT_EQ(ballProbe->Count("stay"), zoneProbe->Count("stay"));
  // One stay per step after the entering step, none on it.
  uint64_t enterStep = zoneProbe->events.front().step;
  // Both the entering step's number and the stays come from the zone's event list, so a stay
  // recorded on the entering step itself would fail the strict comparison.
  for (auto& e : zoneProbe->events) {
    if (e.kind == "stay") {
      EXPECT_GT(e.step, enterStep);
    }
  }

  // One of these four branches runs per case. At 10 m/s the ball has 2.5 m to go from the middle
  // until it is fully outside, about 0.25 s, which fits in the time stepped below.
  if (tc.ending == "leave") rb->SetVelocity({10, 0, 0});
  if (tc.ending == "disable") ball->GetComponent<Collider>()->SetEnabled(false);
  if (tc.ending == "deactivate") ball->SetActive(false);
  if (tc.ending == "destroy") world.Destroy(ball);
  world.Step(0.02f);
  StepSeconds(world, 1.0f);
  EXPECT_EQ(zoneProbe->Count("exit"), 1);
  // Ten more steps after the ending must add no stay, no second exit and no new enter, whichever
  // way the overlap ended.
  int staysAtEnd = zoneProbe->Count("stay");
  StepSeconds(world, 0.2f);
  EXPECT_EQ(zoneProbe->Count("stay"), staysAtEnd);
  EXPECT_EQ(zoneProbe->Count("exit"), 1);
  EXPECT_EQ(zoneProbe->Count("enter"), 1);
  EXPECT_EQ(zoneProbe->events.back().kind, "exit");
  // The ball's probe is read just for the endings that leave its object alive and active. After
  // the destroy case the pointer must not be used.
  if (tc.ending == "leave" || tc.ending == "disable") {
    EXPECT_EQ(ballProbe->Count("exit"), 1);
  }
}

// The generator turns each case's name into the test's suffix, so a failure names the ending
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Endings, PhysicsWorldTriggerTest,
                         ::testing::Values(TriggerCase{"Leaves", "leave"}, TriggerCase{"Disabled", "disable"},
                                           TriggerCase{"Deactivated", "deactivate"},
                                           TriggerCase{"Destroyed", "destroy"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The zone spans y from -1 to 3 and so cuts into the ground, whose top is at 0. The overlap of
// those two static objects must give no event, while the falling box gives one enter and comes to
// rest still inside.
TEST(PhysicsWorldTest, TriggerDoesNotStopBodiesAndStaticPairsAreNotReported) {
  World world;
  MakeGround(world);
  GameObject* zone = MakeBox(world, "Zone", {0, 1, 0}, {4, 4, 4}, 0, false);
  zone->GetComponent<BoxCollider>()->isTrigger = true;
  auto* zoneProbe = zone->AddComponent<PhysicsProbe>();
  GameObject* box = MakeBox(world, "Box", {0, 5, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 3.0f);
  EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);  // fell through the trigger onto the ground
  EXPECT_EQ(zoneProbe->Count("enter"), 1);
  for (auto& e : zoneProbe->events) EXPECT_EQ(e.other, "Box");  // never the static ground
}

// ----- layers -----

struct LayerCase {
  const char* name;
  bool ignore;
  // The value -10 selects the fell-through branch and is not compared with the height itself.
  float expectedY;  // of the falling box after 2 s; below -5 means it fell through
};

class PhysicsWorldLayerTest : public ::testing::TestWithParam<LayerCase> {};

// The same drop runs with and without the ignored pair. Landing must give one contact; falling
// through must give none, so an ignored pair is neither blocked nor reported.
TEST_P(PhysicsWorldLayerTest, MatrixKeepsLayersApart) {
  const LayerCase& c = GetParam();
  World world;
  world.layers().Define("Ghost", 8);
  world.layers().Define("Road", 9);
  if (c.ignore) world.layers().IgnoreCollision(8, 9);
  GameObject* ground = MakeGround(world);
  // The layers are set after the objects and their colliders exist but before the first step, so
  // the physics has to use the layer as it is when stepping starts.
  ground->SetLayer(9);
  GameObject* box = MakeBox(world, "Box", {0, 2, 0}, {1, 1, 1}, 1);
  box->SetLayer(8);
  auto* probe = box->AddComponent<PhysicsProbe>();
  StepSeconds(world, 2.0f);
  if (c.expectedY < -5) {
    // Two seconds of free fall cover about 19.6 m, which puts the box near y = -17.6, far below
    // the limit.
    EXPECT_LT(box->transform().position().y, -5);
    EXPECT_EQ(probe->Count("contact"), 0);
  } else {
    EXPECT_NEAR(box->transform().position().y, c.expectedY, 0.02f);
    EXPECT_EQ(probe->Count("contact"), 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PhysicsWorldLayerTest,
                         ::testing::Values(LayerCase{"Collide", false, 0.5f}, LayerCase{"Ignored", true, -10}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pair is already touching when the matrix changes, so it is not enough to filter new pairs:
// the existing contact has to be let go as well.
TEST(PhysicsWorldTest, MatrixChangedDuringPlayAppliesToExistingObjects) {
  World world;
  world.layers().Define("Ghost", 8);
  MakeGround(world);
  GameObject* box = MakeBox(world, "Box", {0, 0.5f, 0}, {1, 1, 1}, 1);
  box->SetLayer(8);
  StepSeconds(world, 0.5f);
  ASSERT_NEAR(box->transform().position().y, 0.5f, 0.02f);
  // The ground was given no layer and is on the default one, 0.
  world.layers().IgnoreCollision(8, 0);
  StepSeconds(world, 1.5f);
  // From rest, 1.5 s of falling is about 11 m, so -2 leaves a wide margin.
  EXPECT_LT(box->transform().position().y, -2);
}

// ----- queries -----

struct QueryCase {
  const char* name;
  // Chooses between a sphere cast of radius 0.5 and a ray.
  bool sphere;
  LayerMask mask;
  QueryTriggers triggers;
  float maxDistance;
  const char* expected;  // object name, or "" for no hit
  // Not read for the cases that expect no hit.
  float distance;
};

class PhysicsWorldQueryTest : public ::testing::TestWithParam<QueryCase> {};

// Along +z from the origin: a trigger at z 5, a wall on layer 8 at z 10, a block on the
// default layer at z 15 (faces one metre before each centre).
TEST_P(PhysicsWorldQueryTest, CastHonoursMaskTriggersAndDistance) {
  const QueryCase& c = GetParam();
  World world;
  world.layers().Define("Wall", 8);
  MakeBox(world, "Trigger", {0, 0, 5}, {2, 2, 2}, 0, false)->GetComponent<Collider>()->isTrigger = true;
  MakeBox(world, "Wall", {0, 0, 10}, {2, 2, 2}, 0, false)->SetLayer(8);
  MakeBox(world, "Block", {0, 0, 15}, {2, 2, 2}, 0, false);
  // No step is taken in this test: colliders must be visible to queries as soon as they have been
  // made.
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  RaycastHit hit;
  const CastOptions options{.maxDistance = c.maxDistance, .mask = c.mask, .triggers = c.triggers};
  // The ray's direction has length 2 on purpose. The expected distances are still in metres, 4 to
  // the trigger and not 2, so the direction's length must not scale the result.
  bool got = c.sphere ? pw.SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit, options) : pw.Raycast({0, 0, 0}, {0, 0, 2}, hit, options);
  // The test leaves before `hit` is read, since a failed cast gives nothing to check in it.
  if (std::string(c.expected).empty()) {
    EXPECT_FALSE(got);
    return;
  }
  ASSERT_TRUE(got);
  ASSERT_NE(hit.gameObject, nullptr);
  EXPECT_EQ(hit.gameObject->name(), c.expected);
  EXPECT_EQ(hit.collider, hit.gameObject->GetComponent<Collider>());
  EXPECT_EQ(hit.rigidbody, nullptr);
  EXPECT_NEAR(hit.distance, c.distance, 0.01f);
  EXPECT_NEAR(hit.normal.z, -1, 1e-3f);
  // A sphere's distance is how far its centre travelled, so the touched point lies one radius
  // further: 3.5 + 0.5 = 4 for the trigger.
  EXPECT_NEAR(hit.point.z, c.sphere ? c.distance + 0.5f : c.distance, 0.02f);
}

// The mask has one bit per layer, so layer 8 is bit 8, and ~kWall is all layers but that one.
constexpr LayerMask kWall = 1u << 8;
// The near faces are at z = 4, 9 and 14, and the sphere cases stop 0.5 earlier. The limits in the
// two short cases fall just before the wall: 8.5 against 9 for the ray, 8 against 8.5 for the
// sphere.
INSTANTIATE_TEST_SUITE_P(
    Casts, PhysicsWorldQueryTest,
    ::testing::Values(QueryCase{"RayHitsTrigger", false, kAllLayers, QueryTriggers::Collide, 100, "Trigger", 4},
                      QueryCase{"RayIgnoresTrigger", false, kAllLayers, QueryTriggers::Ignore, 100, "Wall", 9},
                      QueryCase{"RayMaskSkipsWall", false, ~kWall, QueryTriggers::Ignore, 100, "Block", 14},
                      QueryCase{"RayOnlyWall", false, kWall, QueryTriggers::Collide, 100, "Wall", 9},
                      QueryCase{"RayTooShort", false, kAllLayers, QueryTriggers::Ignore, 8.5f, "", 0},
                      QueryCase{"RayEmptyMask", false, 0, QueryTriggers::Collide, 100, "", 0},
                      QueryCase{"SphereHitsTrigger", true, kAllLayers, QueryTriggers::Collide, 100, "Trigger", 3.5f},
                      QueryCase{"SphereIgnoresTrigger", true, kAllLayers, QueryTriggers::Ignore, 100, "Wall", 8.5f},
                      QueryCase{"SphereMaskSkipsWall", true, ~kWall, QueryTriggers::Ignore, 100, "Block", 13.5f},
                      QueryCase{"SphereTooShort", true, kAllLayers, QueryTriggers::Ignore, 8, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A sphere cast from inside things: a static box around the origin, a body whose first
// collider holds the origin and whose second one sits ahead (a vehicle's bonnet), and a wall.
struct InsideCase {
  const char* name;
  // When false, a null body is passed and nothing is left out by ownership.
  bool ignoreOwnBody;
  const char* expected;
  float distance;  // to where the sphere touches
};

class PhysicsWorldSphereInsideTest : public ::testing::TestWithParam<InsideCase> {};

// The start lies inside both the shelter and the car's first box. With no body ignored, the bonnet
// must still be hit although it belongs to the same car: starting inside rules out that one
// collider, not its whole body.
TEST_P(PhysicsWorldSphereInsideTest, StartsInsideAndOwnBodyAreNotHits) {
  const InsideCase& c = GetParam();
  World world;
  MakeBox(world, "Shelter", {0, 0, 0}, {4, 4, 4}, 0, false);
  GameObject* car = MakeBox(world, "Car", {0, 0, 0}, {2, 2, 2}, 1000);
  auto* body = car->GetComponent<RigidBody>();
  body->useGravity = false;
  GameObject* bonnet = world.CreateObject("Bonnet", car);
  // The bonnet's near face is at z = 4, so the sphere touches after 3.5. The wall's is at z = 11,
  // which gives 10.5.
  bonnet->transform().SetLocalPosition({0, 0, 5});
  bonnet->AddComponent<BoxCollider>()->size = {2, 1, 2};
  MakeBox(world, "Wall", {0, 0, 12}, {6, 6, 2}, 0, false);
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  RaycastHit hit;
  ASSERT_TRUE(pw.SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, hit,
                            {.maxDistance = 30, .mask = kAllLayers, .ignoreBody = c.ignoreOwnBody ? body : nullptr}));
  ASSERT_NE(hit.gameObject, nullptr);
  EXPECT_EQ(hit.gameObject->name(), c.expected);
  EXPECT_NEAR(hit.distance, c.distance, 0.02f);
  // Nothing ahead but what it starts in: no hit at all.
  EXPECT_FALSE(pw.SphereCast({0, 0, 0}, 0.5f, {0, 0, -1}, hit, {.maxDistance = 30, .mask = kAllLayers, .ignoreBody = body}));
}

INSTANTIATE_TEST_SUITE_P(Casts, PhysicsWorldSphereInsideTest,
                         ::testing::Values(InsideCase{"SeesItsBonnet", false, "Bonnet", 3.5f},
                                           InsideCase{"OwnBodyIgnored", true, "Wall", 10.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cast options are shared: rays pass over the ignored body's colliders as sphere casts do.
TEST(PhysicsWorldTest, RaysPassOverTheIgnoredBody) {
  World world;
  // The car's own box spans z from -4 to -2, behind the ray's start, so nothing here depends on
  // starting inside. The bonnet, 8 ahead of the car, lands at z = 5 with its near face at 4.
  GameObject* car = MakeBox(world, "Car", {0, 0, -3}, {2, 2, 2}, 1000);
  auto* body = car->GetComponent<RigidBody>();
  body->useGravity = false;
  GameObject* bonnet = world.CreateObject("Bonnet", car);
  bonnet->transform().SetLocalPosition({0, 0, 8});
  bonnet->AddComponent<BoxCollider>()->size = {2, 1, 2};
  MakeBox(world, "Wall", {0, 0, 12}, {6, 6, 2}, 0, false);
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  RaycastHit hit;
  ASSERT_TRUE(pw.Raycast({0, 0, 0}, {0, 0, 1}, hit, {.maxDistance = 30}));
  EXPECT_EQ(hit.gameObject, bonnet);
  EXPECT_NEAR(hit.distance, 4, 0.01f);
  ASSERT_TRUE(pw.Raycast({0, 0, 0}, {0, 0, 1}, hit, {.maxDistance = 30, .ignoreBody = body}));
  EXPECT_EQ(hit.gameObject->name(), "Wall");
  EXPECT_NEAR(hit.distance, 11, 0.01f);
  const auto all = pw.RaycastAll({0, 0, 0}, {0, 0, 1}, {.maxDistance = 30, .ignoreBody = body});
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].gameObject->name(), "Wall");
  // The wall at 11 is out of reach and the bonnet at 4 is within it but ignored. This overload
  // takes no hit to fill and answers only whether something was met.
  EXPECT_FALSE(pw.Raycast({0, 0, 0}, {0, 0, 1}, {.maxDistance = 10, .ignoreBody = body}));
}

TEST(PhysicsWorldTest, RaycastAllListsEveryColliderNearestFirst) {
  World world;
  // The options below leave `triggers` unset, so this box also checks that triggers are included
  // by default. It drops out when Ignore is asked for, leaving two hits.
  MakeBox(world, "Trigger", {0, 0, 5}, {2, 2, 2}, 0, false)->GetComponent<Collider>()->isTrigger = true;
  MakeBox(world, "Wall", {0, 0, 10}, {2, 2, 2}, 0, false);
  // Created last and farthest away, with a radius of 1, so its near point is at z = 14.
  GameObject* ball = MakeSphere(world, "Ball", {0, 0, 15}, 1, 2);
  ball->GetComponent<RigidBody>()->useGravity = false;
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  auto hits = pw.RaycastAll({0, 0, 0}, {0, 0, 1}, {.maxDistance = 100});
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].gameObject->name(), "Trigger");
  EXPECT_EQ(hits[1].gameObject->name(), "Wall");
  EXPECT_EQ(hits[2].gameObject->name(), "Ball");
  EXPECT_EQ(hits[2].rigidbody, ball->GetComponent<RigidBody>());
  EXPECT_NEAR(hits[2].distance, 14, 0.01f);
  EXPECT_EQ(pw.RaycastAll({0, 0, 0}, {0, 0, 1}, {.maxDistance = 100, .mask = kAllLayers, .triggers = QueryTriggers::Ignore}).size(), 2u);
  EXPECT_TRUE(pw.RaycastAll({0, 0, 0}, {0, 0, 0}, {.maxDistance = 100}).empty());  // no direction: no ray
  // A closed mesh is passed through twice, and the ray crosses the diagonal of its faces:
  // still one hit, at its near face.
  GameObject* crate = world.CreateObject("MeshCrate");
  crate->transform().SetPosition({0, 0, -10});
  crate->transform().SetLocalScale({2, 2, 2});
  // The primitive takes its size from the object's scale: 2 across and centred at z = -10, it has
  // its near face at -9.
  crate->AddComponent<MeshCollider>()->primitive = MeshPrimitive::Box;
  hits = pw.RaycastAll({0, 0, 0}, {0, 0, -1}, {.maxDistance = 100});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].gameObject, crate);
  EXPECT_NEAR(hits[0].distance, 9, 1e-3f);
}

TEST(PhysicsWorldTest, RayDownOnTheGroundIsExactFarFromItsMiddle) {
  World world;
  MakeGround(world);
  // The slab's top is at y = 0, level with the ground. It is on its own layer so that each mask
  // below tests one of the two surfaces alone.
  MakeBox(world, "Slab", {0, -0.5f, 0}, {400, 1, 400}, 0, false)->SetLayer(8);
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  // The far points lie well out on surfaces hundreds of metres wide but still within the slab's
  // 200 m half size. An error growing with distance from the middle would break the 1e-4 tolerance
  // there.
  for (Vec3 at : {Vec3{0, 5, 0}, Vec3{180, 5, -170}, Vec3{-123.4f, 2, 99.9f}}) {
    for (LayerMask mask : {1u, 1u << 8}) {
      RaycastHit hit;
      ASSERT_TRUE(pw.Raycast(at, {0, -1, 0}, hit, {.maxDistance = 50, .mask = mask}));
      EXPECT_NEAR(hit.point.y, 0, 1e-4f);
      // The ray goes straight down to y = 0, so its length is the height it started from.
      EXPECT_NEAR(hit.distance, at.y, 1e-4f);
      EXPECT_NEAR(hit.normal.y, 1, 1e-5f);
    }
  }
}

TEST(PhysicsWorldTest, StaticColliderFollowsItsObject) {
  World world;
  GameObject* parent = world.CreateObject("Parent");
  GameObject* wall = MakeBox(world, "Wall", {0, 0, 10}, {2, 2, 2}, 0, false);
  // The parent is still at the origin, so attaching the wall leaves it at z = 10.
  wall->transform().SetParent(&parent->transform());
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  RaycastHit hit;
  ASSERT_TRUE(pw.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 9, 0.01f);
  parent->transform().SetPosition({0, 0, 5});  // moving the parent moves the collider
  // The move, and later the new size, are each followed by a step before the cast, which gives the
  // static collider the chance to catch up with its object.
  world.Step(0.02f);
  ASSERT_TRUE(pw.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 14, 0.01f);
  // The centre is now at z = 15 and the half depth grows from 1 to 3, so the near face comes
  // forward from 14 to 12.
  wall->GetComponent<BoxCollider>()->size = {2, 2, 6};
  world.Step(0.02f);
  ASSERT_TRUE(pw.Raycast({0, 0, 0}, {0, 0, 1}, hit));
  EXPECT_NEAR(hit.distance, 12, 0.01f);
  // No step follows this one: a disabled collider must vanish from queries at once.
  wall->GetComponent<Collider>()->SetEnabled(false);
  EXPECT_FALSE(pw.Raycast({0, 0, 0}, {0, 0, 1}, {.maxDistance = 100}));
}

TEST(PhysicsWorldTest, OverlapSphereFindsTouchingColliders) {
  World world;
  // This box spans z from 1 to 2. Its centre is outside the 1.2 m sphere but its near face is
  // inside, so the overlap has to be judged by shape and not by centre.
  MakeBox(world, "Near", {0, 0, 1.5f}, {1, 1, 1}, 0, false);
  MakeBox(world, "Far", {0, 0, 5}, {1, 1, 1}, 0, false);
  auto found = world.Module<PhysicsWorld>().OverlapSphere({0, 0, 0}, 1.2f);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->gameObject().name(), "Near");
}

TEST(PhysicsWorldTest, GravityComesFromTheSceneSection) {
  World world;
  // There is no ground in the scene, so after one second of falling the speed equals the gravity
  // value; the mass of 2 must make no difference.
  Result<void> r = world.LoadSceneJson("Moon", R"({"physics": {"gravity": [0, -1.62, 0]},
    "objects": [{"name": "Box", "position": [0, 10, 0],
                 "components": [{"type": "BoxCollider"}, {"type": "RigidBody", "fields": {"mass": 2}}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NEAR(world.Module<PhysicsWorld>().gravity().y, -1.62f, 1e-6f);
  StepSeconds(world, 1.0f);
  EXPECT_NEAR(world.Find("Box")->GetComponent<RigidBody>()->velocity().y, -1.62f, 0.02f);
  // A value of the wrong type must fail the load, with an error that names the key.
  Result<void> bad = world.LoadSceneJson("Bad", R"({"physics": {"gravity": [0, "down", 0]}})");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("gravity"), std::string::npos);
  // The misspelt key is deliberate and sits inside a nested field. It must be refused by name
  // instead of being skipped, which would leave the spring at its defaults.
  Result<void> badField = world.LoadSceneJson("Bad2", R"({"objects": [{"name": "W", "components":
    [{"type": "WheelCollider", "fields": {"suspensionSpring": {"sping": 1}}}]}]})");
  EXPECT_FALSE(badField.ok());
  EXPECT_NE(badField.error().find("sping"), std::string::npos);
}

TEST(PhysicsWorldTest, SphereAndCapsuleTrianglesWrapTheirShape) {
  World world;
  GameObject* s = MakeSphere(world, "S", {0, 0, 0}, 2, 0);
  GameObject* c = world.CreateObject("C");
  c->transform().SetPosition({10, 0, 0});
  auto* cap = c->AddComponent<CapsuleCollider>();
  // Direction 0 lays the capsule along x. The bounds below show that the height of 6 includes the
  // round ends, giving 3 each way, and that the radius left at its default is 0.5.
  cap->direction = 0;
  cap->height = 6;
  for (Collider* col : {static_cast<Collider*>(s->GetComponent<SphereCollider>()), static_cast<Collider*>(cap)}) {
    // New lists for each collider, so the indices are checked against its own vertices alone.
    std::vector<Vec3> v;
    std::vector<int> idx;
    col->AppendTriangles(v, idx);
    ASSERT_FALSE(idx.empty());
    Vec3 centre = col->transform().position();
    for (size_t t = 0; t + 2 < idx.size(); t += 3) {
      Vec3 a = v[idx[t]], b = v[idx[t + 1]], cc = v[idx[t + 2]];
      // The cross product is the triangle's normal by its winding, and the other vector runs from
      // the shape's centre to the triangle's middle. A positive dot product means it faces
      // outwards, which holds as a test because both shapes are convex. A triangle with no area
      // gives 0 and fails too.
      EXPECT_GT(Dot(Cross(b - a, cc - a), (a + b + cc) / 3.0f - centre), 0);
    }
  }
  Bounds b = cap->bounds();
  EXPECT_NEAR(b.extents.x, 3, 1e-4f);
  EXPECT_NEAR(b.extents.y, 0.5f, 0.01f);
}

// The same scene and inputs give the same run, bit for bit: replays and scripted runs rely on it.
TEST(PhysicsWorldTest, SameSceneGivesTheSameRunBitForBit) {
  // Each call builds its own world, so the second run can differ only through state kept outside
  // the world or through an unstable order within it.
  auto run = [] {
    World world;
    MakeGround(world);
    Car car = MakeCar(world, {}, {0, 0, 0});
    std::vector<RigidBody*> boxes;
    // The boxes start with 0.2 m gaps, each shifted 0.3 m from the one below, so they drop onto
    // each other off centre: many contacts, where a change in solving order would show.
    for (int i = 0; i < 6; ++i)
      boxes.push_back(MakeBox(world, "Box" + std::to_string(i), {0.3f * i - 1, 1 + 1.2f * i, 12}, {1, 1, 1}, 50)
                          ->GetComponent<RigidBody>());
    std::vector<float> trace;
    for (int i = 0; i < 300; ++i) {
      // The inputs depend on the step number alone. Over 6 s the torque lasts for the first 3 s,
      // steering starts at step 61 and braking at step 251, with steering still on.
      car.wheels[2]->motorTorque = car.wheels[3]->motorTorque = i < 150 ? 500.0f : 0.0f;
      car.wheels[0]->steerAngle = car.wheels[1]->steerAngle = i > 60 ? 10.0f : 0.0f;
      for (WheelCollider* w : car.wheels) w->brakeTorque = i > 250 ? 3000.0f : 0.0f;
      world.Step(0.02f);
      Vec3 p = car.root->transform().position();
      Quat q = car.root->transform().rotation();
      // Seven floats a step for the car make 2100 over 300 steps. The boxes add their final
      // positions, 18 more.
      trace.insert(trace.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    for (RigidBody* b : boxes) {
      Vec3 p = b->position();
      trace.insert(trace.end(), {p.x, p.y, p.z});
    }
    return trace;
  };
  const std::vector<float> first = run(), second = run();
  // Fatal, because memcmp reads the first trace's length from both buffers.
  ASSERT_EQ(first.size(), second.size());
  // Compares bytes and not float values: == would take 0 and -0 as equal and would call identical
  // NaNs different.
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace kerb::test
