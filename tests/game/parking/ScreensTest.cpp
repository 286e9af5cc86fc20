// The level's screens and helpers: Timer text, the guidance arrow, the door, the level loader.
#include "LevelFixture.h"
#include "engine/base/Json.h"
#include "engine/graphics/Animation.h"
#include "game/parking/Door.h"
#include "game/parking/Helper.h"
#include "game/parking/LevelLoader.h"
#include "game/parking/Timer.h"

namespace kerb::test {
namespace {

using ScreensTest = LevelFixture;

TEST_F(ScreensTest, TimerFormat) {
  struct Case {
    int m, s, f;
    const char* want;
  };
  // Two digits are a minimum, not a limit: 7 becomes 07, while 120 minutes keep all three digits.
  for (const Case& c : std::vector<Case>{{1, 7, 25, "01 : 07 : 25"}, {0, 0, 0, "00 : 00 : 00"},
                                         {12, 59, 99, "12 : 59 : 99"}, {120, 5, 3, "120 : 05 : 03"}})
    EXPECT_EQ(Timer::Format(c.m, c.s, c.f), c.want);
}

TEST_F(ScreensTest, TimerShowsElapsedGameTime) {
  auto* timer = W().CreateObject("Timer")->AddComponent<Timer>();
  UIText* label = Text("TimerLabel");
  timer->timerLabel = label;
  Frames(1);  // starts here
  // 67.25 s split into 1 minute, 7 seconds and 25 hundredths. The frame before this starts the
  // timer, so the wait counts in full.
  Seconds(67.25);
  EXPECT_EQ(label->text, "01 : 07 : 25");
  EXPECT_EQ(timer->minutes, 1);
  EXPECT_EQ(timer->seconds, 7);
  EXPECT_EQ(timer->fraction, 25);
  W().time().SetTimeScale(0);
  Seconds(3);
  EXPECT_EQ(label->text, "01 : 07 : 25") << "game time, frozen by a pause";
}

TEST_F(ScreensTest, GuidanceArrowPointsAndHidesForGood) {
  GameObject* place = W().CreateObject("Place");
  place->SetTag("ParkPlace");
  place->transform().SetPosition({0, 0, 20});
  GameObject* arrow = W().CreateObject("Arrow");
  arrow->SetTag("Helper");
  auto* helper = arrow->AddComponent<Helper>();
  helper->DistanceToHide = 5;
  auto* renderer = W().CreateObject("ArrowMesh", arrow)->AddComponent<MeshRenderer>();
  arrow->transform().SetPosition({10, 2, 0});
  // The arrow starts tilted, so it can point at the place only if the old pitch and roll do not
  // survive the turn.
  arrow->transform().SetEulerAngles({30, 0, 15});
  Seconds(0.1);
  ASSERT_TRUE(helper->Started);
  EXPECT_EQ(helper->Target.get(), place);
  // Points at the place (from the flattened heading).
  const Vec3 toPlace = (place->transform().position() - arrow->transform().position()).Normalized();
  // A dot product of 0.99 allows about 8 degrees. The place lies 2 lower at a distance of about
  // 22, roughly 5 degrees down, so a level heading passes too.
  EXPECT_GT(Dot(arrow->transform().forward(), toPlace), 0.99f);
  EXPECT_TRUE(renderer->enabled());
  // 4 away from the place, inside the hiding distance of 5.
  arrow->transform().SetPosition({0, 0, 16});
  Frames(1);
  EXPECT_FALSE(renderer->enabled());
  // Over 100 away again, where an arrow that merely compared distances would come back.
  arrow->transform().SetPosition({100, 0, 0});
  Seconds(1);
  EXPECT_FALSE(renderer->enabled()) << "hidden for the rest of the level";
}

TEST_F(ScreensTest, GuidanceArrowRemovesItselfInTheGarage) {
  World garage;
  // The scene has no objects, so its name is all that tells the helper where it is.
  garage.LoadSceneJson("Garage", R"({"objects": []})");
  GameObject* arrow = garage.CreateObject("Arrow");
  arrow->AddComponent<Helper>();
  garage.Step(kFrame);
  garage.Step(kFrame);
  EXPECT_EQ(garage.Find("Arrow"), nullptr);
}

class DoorTest : public LevelFixture {
 protected:
  Door* door = nullptr;
  GameObject* panel = nullptr;
  Animation* anim = nullptr;
  void SetUp() override {
    LevelFixture::SetUp();
    GameObject* o = W().CreateObject("Gate");
    panel = W().CreateObject("Panel", o);
    anim = o->AddComponent<Animation>();
    auto clip = std::make_shared<AnimationClip>();
    clip->name = "Open";
    clip->wrapMode = WrapMode::Once;
    // The panel rises 4 in 2 s, or 2 per second, so its height tells how far the clip has run. The
    // curve finds the panel by its name below the gate.
    clip->SetCurve("Panel", AnimatedProperty::Position, {{0, {0, 0, 0}}, {2, {0, 4, 0}}});
    anim->AddClip(clip, "Open");
    // With automatic play on, the gate would rise by itself and the height would say nothing about
    // the door's calls.
    anim->playAutomatically = false;
    door = o->AddComponent<Door>();
    player = W().CreateObject("Car");
    player->SetTag("Player");
    // One frame lets the door start and pick up the animation before a test calls Open or Close.
    Frames(1);
  }
  float Height() { return panel->transform().localPosition().y; }
};

TEST_F(DoorTest, StartFindsTheAnimationAndItsDefaultClip) {
  EXPECT_EQ(door->anim.get(), anim);
  EXPECT_EQ(door->_animName, "Open");
}

TEST_F(DoorTest, ClosesFromMidAnimation) {
  door->Open(*player);
  Seconds(1);
  EXPECT_NEAR(Height(), 2.0f, 0.1f);
  door->Close(*player);
  Frames(2);
  EXPECT_LT(Height(), 2.0f) << "closing from where it stood, not from the end";
  // Two frames of closing lower the panel by about 0.06, from 2.0 to 1.94. A jump to the closed
  // position would fall below 1.8, and a restart from the end would be near 4.
  EXPECT_GT(Height(), 1.8f);
  Seconds(1.2);
  EXPECT_NEAR(Height(), 0.0f, 0.05f);
}

TEST_F(DoorTest, ClosesFromTheEndAfterAFullOpening) {
  door->Open(*player);
  // The 2 s clip has run out by now, so closing has to begin at its end even though nothing is
  // playing any more.
  Seconds(3);
  EXPECT_NEAR(Height(), 4.0f, 0.05f);
  door->Close(*player);
  Frames(2);
  EXPECT_GT(Height(), 3.8f);
  Seconds(2.2);
  EXPECT_NEAR(Height(), 0.0f, 0.05f);
}

TEST_F(DoorTest, OnlyThePlayerMovesIt) {
  GameObject* traffic = W().CreateObject("Traffic");
  door->Open(*traffic);
  Seconds(1);
  EXPECT_EQ(Height(), 0.0f);
}

TEST_F(ScreensTest, LevelLoaderSwitchesOnTheStoredLayout) {
  struct Case {
    VehicleType type;
    const char* key;
    int stored;
    int active;  // -1: none
    bool warns;
  };
  // With three layouts, a stored 7 falls back to the last index, 2, with a warning, while -4
  // becomes 0 without one. An unknown vehicle type switches on no layout and warns.
  const std::vector<Case> cases = {
      {VehicleType::Car, "CarLevelID", 0, 0, false}, {VehicleType::Car, "CarLevelID", 2, 2, false},
      {VehicleType::Bus, "BusLevelID", 1, 1, false}, {VehicleType::Truck, "TruckLevelID", 7, 2, true},
      {VehicleType::Car, "CarLevelID", -4, 0, false}, {static_cast<VehicleType>(9), "CarLevelID", 1, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.stored));
    TearDownLevel();
    W().store().SetInt(c.key, c.stored);
    GameObject* root = W().CreateObject("Level");
    // The loader picks its layout at startup, so the root stays inactive until the type and the
    // list are set.
    root->SetActive(false);
    auto* loader = root->AddComponent<LevelLoader>();
    loader->vehicleType = c.type;
    std::vector<GameObject*> layouts;
    for (int i = 0; i < 3; ++i) {
      layouts.push_back(W().CreateObject("Layout" + std::to_string(i), root));
      layouts.back()->SetActive(false);
      loader->Levels.push_back(layouts.back());
    }
    root->SetActive(true);
    Frames(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(layouts[i]->activeSelf(), i == c.active) << i;
    EXPECT_EQ(loader->activeLevel(), c.active);
    // The warnings have to be counted afresh in a round: the one with 7 stored logs a warning and
    // the next, with -4, must show none.
    EXPECT_EQ(Log::Count(LogLevel::Warning) > 0, c.warns);
  }
}

TEST_F(ScreensTest, ActiveTrafficWithoutATrafficManagerLogsAndReturns) {
  auto* loader = W().CreateObject("Level")->AddComponent<LevelLoader>();
  GameObject* car = W().CreateObject("Car");
  // The call must return normally with no traffic manager in the world, leaving an info entry as
  // its trace.
  loader->ActiveTraffic(&car->transform());
  // Not a warning: the bus and truck yards have no city, and their vehicle loader hands over all the same.
  EXPECT_TRUE(Log::Contains(LogLevel::Info, "no traffic manager"));
  EXPECT_FALSE(Log::Contains(LogLevel::Warning, "no traffic manager"));
}

}  // namespace
}  // namespace kerb::test
