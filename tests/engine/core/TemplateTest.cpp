// Object templates: copies carry the whole tree and its settings, and are independent.
#include <gtest/gtest.h>

#include "TestComponents.h"

#include "engine/base/Json.h"

namespace kerb::test {
namespace {

// Builds copies with Instantiate, from a template read as JSON and from a live scene object, then
// changes or destroys one side and looks at the other. Both ways must copy settings by value and
// treat references by where they point: inside the copied tree they move to the copy, outside it
// they stay.
TEST(TemplateTest, CopiesAreIndependentAndReferencesPointInsideEachCopy) {
  World world;
  Result<ObjectTemplate*> read = world.templates().AddFromJson("Car", R"({
    "name": "Car", "tag": "Player", "layer": 3,
    "components": [{"type": "Settings", "fields": {"count": 4, "target": "Car/Wheel", "numbers": [1, 2]}}],
    "children": [{"name": "Wheel", "position": [1, 0, 2], "components": [{"type": "Recorder"}]}]})");
  ASSERT_TRUE(read.ok()) << read.error();
  ObjectTemplate* t = read.value();
  // The template itself is never part of the scene.
  EXPECT_EQ(world.FindWithTag("Player"), nullptr);
  // A search through the scene must not find the template's own components, or game code would act
  // on an object that was never placed.
  EXPECT_EQ(world.FindComponent<Settings>(), nullptr);

  GameObject* a = world.Instantiate(*t, {10, 0, 0}, Quat::Euler(0, 90, 0));
  GameObject* b = world.Instantiate(*t, {-10, 0, 0}, Quat::Identity());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  auto* sa = a->GetComponent<Settings>();
  auto* sb = b->GetComponent<Settings>();
  EXPECT_EQ(sa->count, 4);
  EXPECT_EQ(a->tag(), "Player");
  EXPECT_EQ(a->layer(), 3);
  sa->count = 99;
  // A vector shared between copies would show three numbers in b as well; b must still have two.
  sa->numbers.push_back(3);
  EXPECT_EQ(sb->count, 4);
  EXPECT_EQ(sb->numbers.size(), 2u);
  EXPECT_EQ(t->root->GetComponent<Settings>()->count, 4);

  GameObject* wheelA = &a->transform().GetChild(0)->gameObject();
  EXPECT_EQ(sa->target.get(), wheelA);
  EXPECT_EQ(sb->target.get(), &b->transform().GetChild(0)->gameObject());
  // Placed at the given pose: the wheel's local (1, 0, 2) turned 90 degrees to the right.
  Vec3 w = wheelA->transform().position();
  // A turn of 90 degrees to the right takes local z to world x and local x to world -z, so (1, 0,
  // 2) becomes (2, 0, -1). Adding the position (10, 0, 0) gives (12, 0, -1).
  EXPECT_NEAR(w.x, 12.0f, 1e-4f);
  EXPECT_NEAR(w.z, -1.0f, 1e-4f);

  world.Destroy(a);
  // The step lets the destruction take full effect before the search, which must then find b
  // alone.
  world.Step(0.01f);
  EXPECT_NE(b->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(world.FindAllWithTag("Player").size(), 1u);
}

TEST(TemplateTest, CopyingASceneObjectCopiesItsSettingsAndActiveState) {
  World world;
  GameObject* original = world.CreateObject("Lamp");
  auto* s = original->AddComponent<Settings>();
  s->text = "on";
  // Points at the object being copied, so it counts as a reference inside the tree.
  s->target = original;
  GameObject* outside = world.CreateObject("Outside");
  s->recorder = outside->AddComponent<Recorder>();
  GameObject* copy = world.Instantiate(*original, {0, 0, 5}, Quat::Identity());
  auto* c = copy->GetComponent<Settings>();
  EXPECT_EQ(c->text, "on");
  EXPECT_EQ(c->target.get(), copy) << "a self reference follows the copy";
  EXPECT_EQ(c->recorder.get(), outside->GetComponent<Recorder>()) << "an outside reference stays";
  EXPECT_TRUE(copy->activeInHierarchy());
}

}  // namespace
}  // namespace kerb::test
