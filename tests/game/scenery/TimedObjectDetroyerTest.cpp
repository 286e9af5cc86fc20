// Timed removal: after destroyTime seconds of game time, not while paused, at once for a time of
// zero or less; and the shipped short-lived templates (skid marks, blasts) carry it.
#include "SceneryFixture.h"
#include "game/scenery/TimedObjectDetroyer.h"

namespace kerb::test {
namespace {

class TimedObjectDetroyerTest : public SceneryFixture {
 protected:
  Ref<GameObject> Doomed(float seconds) {
    GameObject* o = W().CreateObject("Doomed");
    o->AddComponent<TimedObjectDetroyer>()->destroyTime = seconds;
    return o;
  }
};

TEST_F(TimedObjectDetroyerTest, RemovedAfterItsTime) {
  struct Case {
    float destroyTime;
    double stillThereAt;  // seconds
    double goneAt;
  };
  const Case cases[] = {{3, 2.9, 3.1}, {0.5f, 0.45, 0.55}, {0, 0, 2 * kFrame}, {-1, 0, 2 * kFrame}};
  for (const Case& c : cases) {
    Ref<GameObject> o = Doomed(c.destroyTime);
    Seconds(c.stillThereAt);
    EXPECT_TRUE(o) << c.destroyTime;
    Seconds(c.goneAt - c.stillThereAt);
    EXPECT_FALSE(o) << c.destroyTime;
  }
}

TEST_F(TimedObjectDetroyerTest, NotRemovedWhilePaused) {
  Ref<GameObject> o = Doomed(1);
  Seconds(0.5);
  W().time().SetTimeScale(0);
  Seconds(5);
  EXPECT_TRUE(o);
  W().time().SetTimeScale(1);
  Seconds(0.55);
  EXPECT_FALSE(o);
}

TEST_F(TimedObjectDetroyerTest, ShortLivedTemplatesRemoveThemselves) {
  for (const char* name : {"SkidMark", "TrafficExplosion"}) {
    ObjectTemplate* tmpl = W().Template(name);
    ASSERT_NE(tmpl, nullptr) << name;
    Ref<GameObject> o = W().Instantiate(*tmpl, {0, 0, 0}, Quat::Identity());
    ASSERT_TRUE(o) << name;
    auto* timed = o->GetComponent<TimedObjectDetroyer>();
    ASSERT_NE(timed, nullptr) << name;
    Seconds(timed->destroyTime + 0.1);
    EXPECT_FALSE(o) << name;
  }
}

}  // namespace
}  // namespace kerb::test
