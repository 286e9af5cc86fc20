// Transform conventions: axes, Euler order, parenting and space conversions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "tests/support/ExpectNear.h"

namespace kerb {
namespace {

using test::ExpectNear;

TEST(TransformTest, EulerAnglesFollowTheEngineConventions) {
  struct Case {
    Vec3 euler;
    Vec3 forward, up;
  };
  const std::vector<Case> cases = {
      {{0, 90, 0}, {1, 0, 0}, {0, 1, 0}},    // a positive turn about up turns forward to the right
      {{0, -90, 0}, {-1, 0, 0}, {0, 1, 0}},
      {{90, 0, 0}, {0, -1, 0}, {0, 0, 1}},   // pitch down
      {{0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},   // roll
      // z first, then x, then y: roll 90, then pitch 90, then yaw 90.
      {{90, 90, 90}, {0, -1, 0}, {0, 0, 1}},
  };
  for (auto& c : cases) {
    Quat q = Quat::Euler(c.euler);
    ExpectNear(q * Vec3::Forward(), c.forward);
    ExpectNear(q * Vec3::Up(), c.up);
    // Euler angles read back give the same rotation.
    Quat back = Quat::Euler(q.EulerAngles());
    EXPECT_LT(Angle(q, back), 0.01f);
  }
}

TEST(TransformTest, ParentingKeepsTheWorldPoseAndConvertsBetweenSpaces) {
  World world;
  GameObject* parent = world.CreateObject("p");
  parent->transform().SetPosition({10, 0, 0});
  parent->transform().SetRotation(Quat::Euler(0, 90, 0));
  parent->transform().SetLocalScale({2, 2, 2});
  GameObject* child = world.CreateObject("c");
  child->transform().SetPosition({10, 0, 4});
  child->transform().SetParent(&parent->transform());
  ExpectNear(child->transform().position(), {10, 0, 4});
  ExpectNear(child->transform().localPosition(), {-2, 0, 0});
  ExpectNear(parent->transform().TransformPoint({0, 0, 1}), {12, 0, 0});
  ExpectNear(parent->transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});
  ExpectNear(parent->transform().TransformDirection({0, 0, 1}), {1, 0, 0});
  ExpectNear(parent->transform().InverseTransformDirection({1, 0, 0}), {0, 0, 1});
  parent->transform().Translate({0, 0, 1});  // along its own forward, which is +x
  ExpectNear(child->transform().position(), {11, 0, 4});
  // Rejected: a parent under its own child.
  parent->transform().SetParent(&child->transform());
  EXPECT_EQ(parent->transform().parent(), nullptr);
}

// The world pose recomputed from the local poses up the chain, as a reference for the cache.
struct Reference {
  Vec3 position;
  Quat rotation;
  Vec3 scale{1, 1, 1};
};
Reference ChainPose(const Transform& t) {
  if (!t.parent()) return {t.localPosition(), t.localRotation(), t.localScale()};
  Reference p = ChainPose(*t.parent());
  return {p.position + p.rotation * Scale(p.scale, t.localPosition()), (p.rotation * t.localRotation()).Normalized(),
          Scale(p.scale, t.localScale())};
}

TEST(TransformTest, CachedWorldPosesFollowEveryChangeAboveThem) {
  World world;
  GameObject* root = world.CreateObject("root");
  GameObject* mid = world.CreateObject("mid", root);
  GameObject* leaf = world.CreateObject("leaf", mid);
  GameObject* other = world.CreateObject("other");
  mid->transform().SetLocalPosition({1, 2, 3});
  leaf->transform().SetLocalPosition({0, 0, 5});
  leaf->transform().SetLocalEulerAngles({0, 30, 0});
  Transform& t = leaf->transform();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool leafMoves;
  };
  const std::vector<Step> steps = {
      {"root moved", [&] { root->transform().SetPosition({10, 0, 0}); }, true},
      {"root turned", [&] { root->transform().Rotate({0, 90, 0}); }, true},
      {"root scaled", [&] { root->transform().SetLocalScale({2, 1, 2}); }, true},
      {"middle moved twice before a read", [&] {
         mid->transform().SetLocalPosition({0, 1, 0});
         mid->transform().SetLocalPosition({4, 1, 0});
       }, true},
      {"an unrelated object moved", [&] { other->transform().SetPosition({50, 0, 0}); }, false},
      {"root read, then moved again", [&] {
         (void)root->transform().position();
         root->transform().SetPosition({-3, 0, 7});
       }, true},
      {"middle moved under another parent in place", [&] { mid->transform().SetParent(&other->transform()); }, false},
      {"new parent moved and turned", [&] {
         other->transform().SetPosition({0, 0, 0});
         other->transform().Rotate({0, 45, 0});
       }, true},
      {"middle put back at the root with its local pose", [&] { mid->transform().SetParent(nullptr, false); }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Vec3 before = t.position();  // fills the cache
    unsigned version = t.worldVersion();
    s.change();
    Reference want = ChainPose(t);
    ExpectNear(t.position(), want.position);
    EXPECT_LT(Angle(t.rotation(), want.rotation), 0.01f);
    ExpectNear(t.lossyScale(), want.scale);
    ExpectNear(t.TransformPoint({1, 0, 0}), want.position + want.rotation * Scale(want.scale, Vec3{1, 0, 0}));
    ExpectNear(t.InverseTransformPoint(t.TransformPoint({0.5f, -2, 3})), {0.5f, -2, 3});
    if (s.leafMoves) {
      EXPECT_NE(t.worldVersion(), version);
      EXPECT_GT(Distance(before, t.position()), 0.1f);
    } else {
      ExpectNear(t.position(), before);
    }
  }
}

// Marking a subtree dirty stops once no clean child is left: whatever was read before a change
// (some parts, all, none) and however the tree was rearranged, every pose read afterwards is the
// one its chain of local poses gives.
TEST(TransformTest, CachedPosesFollowChangesWhateverWasReadBefore) {
  World world;
  Random rng(7);
  std::vector<Transform*> nodes;
  for (int i = 0; i < 24; ++i) {
    GameObject* parent = i > 0 && rng.Range(0, 4) != 0 ? &nodes[static_cast<size_t>(rng.Range(0, i - 1))]->gameObject() : nullptr;
    GameObject* o = world.CreateObject("n" + std::to_string(i), parent);
    o->transform().SetLocalPosition({rng.Range(-3.0f, 3.0f), rng.Range(-3.0f, 3.0f), rng.Range(-3.0f, 3.0f)});
    nodes.push_back(&o->transform());
  }
  auto pick = [&] { return nodes[static_cast<size_t>(rng.Range(0, static_cast<int>(nodes.size()) - 1))]; };
  int wrong = 0;
  for (int op = 0; op < 600; ++op) {
    Transform* t = pick();
    switch (rng.Range(0, 4)) {
      case 0: t->SetLocalPosition({rng.Range(-3.0f, 3.0f), rng.Range(-3.0f, 3.0f), rng.Range(-3.0f, 3.0f)}); break;
      case 1: t->SetLocalEulerAngles({rng.Range(-40.0f, 40.0f), rng.Range(0.0f, 360.0f), 0}); break;
      case 2: t->SetPosition({rng.Range(-9.0f, 9.0f), 0, rng.Range(-9.0f, 9.0f)}); break;
      case 3: t->SetParent(rng.Range(0, 3) == 0 ? nullptr : pick(), rng.Range(0, 1) == 0); break;
      default: {
        const float k = rng.Range(0.5f, 2.0f);  // uniform: the reference composes scale and turn apart
        t->SetLocalScale({k, k, k});
        break;
      }
    }
    // Read a few (their chains become clean), or every one now and then.
    const bool all = op % 25 == 0;
    for (int k = 0; k < (all ? static_cast<int>(nodes.size()) : 3); ++k) {
      const Transform& r = all ? *nodes[static_cast<size_t>(k)] : *pick();
      const Reference want = ChainPose(r);
      wrong += Distance(r.position(), want.position) > 1e-3f * (1 + want.position.Length());
    }
  }
  EXPECT_EQ(wrong, 0);
}

// What a watcher of poses kept on a root learns: a change under the root of a watched part or
// of one of its ancestors, not a move of the root; the watch goes with a subtree moved elsewhere.
TEST(TransformTest, WatchedPartsReportChangesUnderTheirRootOnly) {
  World world;
  GameObject* car = world.CreateObject("Car");
  GameObject* body = world.CreateObject("Body", car);
  GameObject* door = world.CreateObject("Door", body);
  GameObject* wheel = world.CreateObject("Wheel", car);
  GameObject* truck = world.CreateObject("Truck");
  Transform& root = car->transform();
  door->transform().WatchInTree(true);
  Vec3 origin, axes[3];
  body->transform().SetLocalPosition({0, 1, 0});
  door->transform().SetLocalPosition({1, 0, 0});
  door->transform().PoseUnder(root, origin, axes);
  ExpectNear(origin, {1, 1, 0});
  const uint64_t stamp = door->transform().ChainStampUnder(root);

  unsigned edits = root.treeEdits();
  root.SetPositionAndRotation({50, 0, 0}, Quat::Euler(0, 90, 0));
  wheel->transform().Rotate({30, 0, 0});  // not watched
  EXPECT_EQ(root.treeEdits(), edits);
  EXPECT_EQ(door->transform().ChainStampUnder(root), stamp);
  door->transform().PoseUnder(root, origin, axes);
  ExpectNear(origin, {1, 1, 0});  // the car's own pose does not enter

  body->transform().SetLocalEulerAngles({0, 90, 0});  // an ancestor of the watched door
  EXPECT_NE(root.treeEdits(), edits);
  EXPECT_NE(door->transform().ChainStampUnder(root), stamp);
  door->transform().PoseUnder(root, origin, axes);
  ExpectNear(origin, {0, 1, -1});

  // Hung under the truck, the door's changes reach the truck's root, and no longer the car.
  door->transform().SetParent(&truck->transform());
  edits = root.treeEdits();
  const unsigned truckEdits = truck->transform().treeEdits();
  door->transform().SetLocalPosition({2, 0, 0});
  EXPECT_EQ(root.treeEdits(), edits);
  EXPECT_NE(truck->transform().treeEdits(), truckEdits);
  // Unwatched along its new chain: nothing reports any more.
  door->transform().WatchInTree(false);
  const unsigned after = truck->transform().treeEdits();
  door->transform().SetLocalPosition({3, 0, 0});
  body->transform().SetLocalPosition({0, 2, 0});
  EXPECT_EQ(truck->transform().treeEdits(), after);
  EXPECT_EQ(root.treeEdits(), edits);
}

TEST(TransformTest, TurningAndLooking) {
  World world;
  Transform& t = world.CreateObject("t")->transform();
  t.Rotate({0, 90, 0});
  ExpectNear(t.forward(), {1, 0, 0});
  t.Rotate(Vec3::Right(), 90, Space::Self);  // pitch about its own right axis (world -z)
  ExpectNear(t.forward(), {0, -1, 0});
  t.SetRotation(Quat::Identity());
  t.LookAt({0, 0, -5});
  ExpectNear(t.forward(), {0, 0, -1});
  t.SetRotation(Quat::Identity());
  t.SetUp({1, 0, 0});
  ExpectNear(t.up(), {1, 0, 0});
  t.SetRotation(Quat::Identity());
  t.SetPosition({1, 0, 0});
  t.RotateAround({0, 0, 0}, Vec3::Up(), 90);
  ExpectNear(t.position(), {0, 0, -1});
}

TEST(MathTest, AngleHelpers) {
  struct Case {
    float a, b, t, lerp, delta;
  };
  const std::vector<Case> cases = {
      {350, 10, 0.5f, 360, 20},
      {10, 350, 0.5f, 0, -20},
      {0, 180, 0.5f, 90, 180},
      {0, 90, 2.0f, 90, 90},  // the fraction is clamped
  };
  for (auto& c : cases) {
    EXPECT_NEAR(LerpAngle(c.a, c.b, c.t), c.lerp, 1e-4f);
    EXPECT_NEAR(DeltaAngle(c.a, c.b), c.delta, 1e-4f);
  }
  EXPECT_FLOAT_EQ(MoveTowards(0, 10, 3), 3);
  EXPECT_FLOAT_EQ(MoveTowards(9, 10, 3), 10);
  EXPECT_FLOAT_EQ(Lerp(0, 10, -1), 0);
}

}  // namespace
}  // namespace kerb
