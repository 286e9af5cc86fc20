// Counted hits: the cooldown per item, the fourth hit failing the level, and a removed manager
// that nothing points at any more.
#include "LevelFixture.h"
#include "engine/audio/AudioSource.h"
#include "engine/graphics/Light.h"
#include "game/parking/CollisionItem.h"
#include "game/parking/CollisionItemCar.h"
#include "game/parking/Success.h"

namespace kerb::test {
namespace {

// Drives counted hits by calling Hit on items directly and reading the manager's count, texts and
// menus afterwards. Items are created after Build and pick up the manager when they start, so a
// frame has to run between creating an item and hitting it. Obstacles and parked cars share the
// CollisionCounter interface, which lets one table run against both kinds. The fourth counted hit
// removes the manager, so tests that go that far drop their raw pointer to it and check that the
// references held by other objects read empty.
class CollisionItemTest : public LevelFixture {
 protected:
  // The manager is not wired here. The item looks it up when it starts, which also exercises that
  // lookup.
  CollisionItem* Obstacle(const std::string& name) {
    auto* item = W().CreateObject(name)->AddComponent<CollisionItem>();
    return item;
  }
  CollisionCounter* Item(bool parkedCar, const std::string& name) {
    if (parkedCar) return ParkedCar(name, 1);
    return Obstacle(name);
  }
  // The lights are children of the car and are listed in AlarmLights by hand. The sound has
  // playOnAwake off, so a playing source after a hit means the hit started it.
  CollisionItemCar* ParkedCar(const std::string& name, int lights) {
    GameObject* car = W().CreateObject(name);
    auto* item = car->AddComponent<CollisionItemCar>();
    auto* alarm = car->AddComponent<AudioSource>();
    alarm->playOnAwake = false;
    alarm->clip = success;
    for (int i = 0; i < lights; ++i) {
      auto* light = W().CreateObject(name + "Light", car)->AddComponent<Light>();
      item->AlarmLights.push_back(light);
    }
    return item;
  }
};

// Both kinds take the shared settings from a scene file under the same names, the parked car
// its own beside them.
TEST_F(CollisionItemTest, SceneFilesSetTheSharedAndTheCarsOwnFields) {
  Result<void> r = W().LoadSceneJson("Items", R"({"objects": [
      {"name": "Cone", "components": [{"type": "CollisionItem", "fields": {"CanCollid": true}}]},
      {"name": "Sedan", "components": [{"type": "CollisionItemCar",
                                        "fields": {"CanCollid": true, "AlarmDelay": 0.5}}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* cone = W().Find("Cone")->GetComponent<CollisionItem>();
  auto* car = W().Find("Sedan")->GetComponent<CollisionItemCar>();
  ASSERT_TRUE(cone && car);
  EXPECT_TRUE(cone->CanCollid);
  EXPECT_TRUE(car->CanCollid);
  EXPECT_FLOAT_EQ(car->AlarmDelay, 0.5f);
  // Looks the fields up in the class tables too, so a shared field missing from either kind is
  // named by the trace.
  for (const ComponentClass* c : {&CollisionItem::StaticClass(), &CollisionItemCar::StaticClass()}) {
    SCOPED_TRACE(c->name);
    EXPECT_NE(c->FindField("triggerManager"), nullptr);
    EXPECT_NE(c->FindField("CanCollid"), nullptr);
  }
  EXPECT_EQ(CollisionItem::StaticClass().FindField("AlarmDelay"), nullptr);
}

TEST_F(CollisionItemTest, ItemsFindTheManagerAtStart) {
  Build();
  auto* item = Obstacle("Cone");
  // Build has already run its own frame before the cone exists, so the cone needs this one to
  // start.
  Frames(1);
  EXPECT_EQ(item->triggerManager.get(), manager);
}

// Both kinds of item count through the same rule; each table below runs once per kind.
TEST_F(CollisionItemTest, OnlyThePlayerCounts) {
  for (bool parkedCar : {false, true}) {
    SCOPED_TRACE(parkedCar ? "parked car" : "obstacle");
    // A new world per pass puts the count back to zero and drops the items of the previous kind.
    TearDownLevel();
    Build();
    CollisionCounter* item = Item(parkedCar, "Cone");
    Frames(1);
    for (const char* tag : {"Trailer", "Untagged", "Traffic"}) {
      GameObject* other = W().CreateObject(tag);
      other->SetTag(tag);
      item->Hit(*other);
    }
    EXPECT_EQ(manager->CollisionCount, 0);
    // CanCollid is true while the cooldown of a counted hit runs, and false when the next hit by
    // the player would count.
    EXPECT_FALSE(item->CanCollid) << "an ignored hit starts no cooldown";
    item->Hit(*player);
    EXPECT_EQ(manager->CollisionCount, 1);
    EXPECT_EQ(collisionText->text, "1");
    EXPECT_TRUE(item->CanCollid);
  }
}

TEST_F(CollisionItemTest, OneItemCountsAtMostOncePerThreeSeconds) {
  for (bool parkedCar : {false, true}) {
    SCOPED_TRACE(parkedCar ? "parked cars" : "obstacles");
    TearDownLevel();
    Build();
    CollisionCounter* wall = Item(parkedCar, "Wall");
    CollisionCounter* cone = Item(parkedCar, "Cone");
    Frames(1);
    struct Step {
      double at;  // seconds after the first hit
      CollisionCounter* item;
      int count;
    };
    // Cooldowns are per item: the cone counts at 1.0 although the wall is still cooling down.
    // Ignored hits do not extend a cooldown: the wall counts at 0, is ignored at 0.5 and 2.9, and
    // counts again at 3.1. The cone, counted at 1.0, is ignored at 3.5 (2.5 s later) and counts at
    // 4.1.
    const std::vector<Step> steps = {{0, wall, 1},   {0.5, wall, 1}, {1.0, cone, 2}, {2.9, wall, 2},
                                     {3.1, wall, 3}, {3.5, cone, 3}, {4.1, cone, 4}};
    double now = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE("at " + std::to_string(s.at));
      // The times in the table are absolute, so the world advances by the difference to the
      // previous row.
      Seconds(s.at - now);
      now = s.at;
      s.item->Hit(*player);
      EXPECT_EQ(manager->CollisionCount, s.count);
    }
    EXPECT_TRUE(failedMenu->activeSelf()) << "the fourth counted hit fails the level";
    // The fourth hit removes the manager and the next pass replaces the world, so the pointer must
    // not be kept.
    manager = nullptr;
  }
}

TEST_F(CollisionItemTest, FourthHitFailsTheLevel) {
  struct Case {
    bool parkedCar;
    bool controlsStay;
    bool frozen;
  };
  // The kind of the last item hit decides the outcome: an obstacle hides the controls and freezes
  // the player, a parked car leaves both as they were.
  for (const Case& c : std::vector<Case>{{false, false, true}, {true, true, false}}) {
    SCOPED_TRACE(c.parkedCar ? "parked car" : "obstacle");
    TearDownLevel();
    Build();
    // Three separate cones are used because one item would be in its cooldown after its first hit.
    // This way all the hits can land without a frame between them.
    std::vector<std::function<void()>> hits;
    for (int i = 0; i < 3; ++i) {
      auto* o = Obstacle("Cone" + std::to_string(i));
      hits.push_back([o, this] { o->Hit(*player); });
    }
    std::function<void()> last;
    if (c.parkedCar) {
      auto* car = ParkedCar("Sedan", 2);
      last = [car, this] { car->Hit(*player); };
    } else {
      auto* o = Obstacle("Wall");
      last = [o, this] { o->Hit(*player); };
    }
    // Started like the others but not hit before the failure, so it holds a reference to the
    // manager that has to turn empty.
    auto* spare = Obstacle("Spare");
    Frames(1);
    Park();  // a check pending when the fourth hit lands
    Frames(2);
    for (auto& h : hits) h();
    EXPECT_FALSE(failedMenu->activeSelf());
    last();
    EXPECT_TRUE(failedMenu->activeSelf());
    EXPECT_EQ(collisionText->text, "4");
    EXPECT_EQ(controller->activeSelf(), c.controlsStay);
    EXPECT_EQ(PlayerFrozen(), c.frozen);
    // The menu and text change inside the hit itself; the manager's removal is checked after a
    // frame. From here on the raw pointer must not be followed.
    Frames(1);
    EXPECT_EQ(W().FindComponent<ParkingManager>(), nullptr) << "the manager is gone";
    EXPECT_FALSE(spare->triggerManager) << "references to it read empty";
    // Later hits, triggers and frames find no manager and do nothing.
    failedMenu->SetActive(false);
    spare->Hit(*player);
    corners[0]->Leave(*player);
    front->Leave(*nose);
    // Long enough to outlast the parking check, which finishes a level within about 4.1 s when
    // nothing stops it. The failed menu was hidden by hand above, so a late reaction would show it
    // again.
    Seconds(5);
    EXPECT_FALSE(failedMenu->activeSelf());
    EXPECT_FALSE(finishMenu->activeSelf()) << "the pending check died with the manager";
    EXPECT_EQ(collisionText->text, "4");
    manager = nullptr;
  }
}

TEST_F(CollisionItemTest, ButtonsFindNoManagerAfterTheFourthHit) {
  Build();
  auto* screens = W().CreateObject("Screens")->AddComponent<Success>();
  std::vector<CollisionItem*> items;
  for (int i = 0; i < 4; ++i) items.push_back(Obstacle("Cone" + std::to_string(i)));
  Seconds(0.5);
  ASSERT_EQ(screens->manager.get(), manager);
  for (auto* o : items) o->Hit(*player);
  Frames(1);
  EXPECT_FALSE(screens->manager);
  // Read after the failure, so the comparison holds whichever state the arrow was left in.
  const bool arrowOn = helperArrow->activeSelf();
  screens->ActiveHelper();
  EXPECT_EQ(helperArrow->activeSelf(), arrowOn);
}

TEST_F(CollisionItemTest, HitsAfterAFinishCountNothing) {
  Build();
  auto* cone = Obstacle("Cone");
  Frames(1);
  Park();
  // Lets the parking check run out, so the hit comes after the finish with the manager still
  // present.
  Seconds(4.1);
  ASSERT_TRUE(manager->FinisheD);
  cone->Hit(*player);
  EXPECT_EQ(manager->CollisionCount, 0);
}

TEST_F(CollisionItemTest, ParkedCarBlinksOnOverlappingSchedules) {
  Build();
  auto* car = ParkedCar("Sedan", 2);
  car->AlarmDelay = 1.0f;
  Frames(1);
  Light* l0 = car->AlarmLights[0].get();
  ASSERT_TRUE(l0->enabled());
  car->Hit(*player);
  EXPECT_FALSE(l0->enabled()) << "the first switch is at once";
  EXPECT_TRUE(car->GetComponent<AudioSource>()->isPlaying());
  EXPECT_EQ(manager->CollisionCount, 1);
  // With a delay of 1 s the lights switch at 0 and 1 s, so at 1.25 s they are on again.
  Seconds(1.25);
  EXPECT_TRUE(l0->enabled());
  // Brings the time to 3.5 s: the 3 s cooldown is over, while the first blinking routine is still
  // running and next switches at 4 s.
  Seconds(2.25);  // past the cooldown, half way between two switches
  car->Hit(*player);
  EXPECT_EQ(car->alarmsRunning(), 2);
  EXPECT_EQ(manager->CollisionCount, 2);
  // Two routines now switch the lights: once each per second, half a second apart.
  std::vector<bool> states;
  // Samples at 3.75, 4.25, 4.75 and 5.25 s. The first routine switches at 4 and 5 s, the second at
  // 4.5 s, so exactly one switch falls between neighbouring samples and the states alternate. With
  // a single routine two neighbours would be equal.
  Seconds(0.25);
  states.push_back(l0->enabled());
  for (int i = 0; i < 3; ++i) {
    Seconds(0.5);
    states.push_back(l0->enabled());
  }
  EXPECT_NE(states[0], states[1]);
  EXPECT_NE(states[1], states[2]);
  EXPECT_NE(states[2], states[3]);
}

}  // namespace
}  // namespace kerb::test
