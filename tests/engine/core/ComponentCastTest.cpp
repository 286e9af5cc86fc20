// The components' type test gives dynamic_cast's answer for exact classes, bases, unrelated
// classes and interfaces, however often and in whatever order it is asked.
#include <gtest/gtest.h>

#include <vector>

#include "TestComponents.h"

namespace kerb::test {

class CastBase : public Component {
 public:
  int base = 1;
};
class CastLeft : public CastBase {
  KERB_COMPONENT(CastLeft)
};
KERB_REGISTER_COMPONENT(CastLeft)
// An interface beside the component base, as pointer handlers are.
class Pokeable {
 public:
  virtual ~Pokeable() = default;
  virtual int Poke() = 0;
};
class CastRight : public CastBase, public Pokeable {
  KERB_COMPONENT(CastRight)
 public:
  int Poke() override { return 7; }
};
KERB_REGISTER_COMPONENT(CastRight)

namespace {

TEST(ComponentCastTest, AnswersAsDynamicCastDoesWhateverWasAskedBefore) {
  World world;
  GameObject* o = world.CreateObject("o");
  std::vector<Component*> comps = {o->AddComponent<Recorder>(), o->AddComponent<CastLeft>(), o->AddComponent<Settings>(),
                                   o->AddComponent<CastRight>()};
  for (int round = 0; round < 3; ++round) {
    for (Component* c : comps) {
      SCOPED_TRACE(c->Class().name);
      EXPECT_EQ(ComponentCast<CastBase>(c), dynamic_cast<CastBase*>(c));
      EXPECT_EQ(ComponentCast<CastLeft>(c), dynamic_cast<CastLeft*>(c));
      EXPECT_EQ(ComponentCast<CastRight>(c), dynamic_cast<CastRight*>(c));
      EXPECT_EQ(ComponentCast<Recorder>(c), dynamic_cast<Recorder*>(c));
      EXPECT_EQ(ComponentCast<const Settings>(static_cast<const Component*>(c)), dynamic_cast<const Settings*>(c));
      EXPECT_EQ(ComponentCast<Pokeable>(c), dynamic_cast<Pokeable*>(c));
    }
  }
  EXPECT_EQ(ComponentCast<CastBase>(static_cast<Component*>(nullptr)), nullptr);
  // Through the look-ups built on it: the first of a base class, all of them, an interface.
  EXPECT_EQ(o->GetComponent<CastBase>(), comps[1]);
  EXPECT_EQ(o->GetComponents<CastBase>().size(), 2u);
  ASSERT_NE(o->GetComponent<Pokeable>(), nullptr);
  EXPECT_EQ(o->GetComponent<Pokeable>()->Poke(), 7);
  EXPECT_EQ(o->GetComponent<CastRight>()->base, 1);
}

}  // namespace
}  // namespace kerb::test
