// The garage panel on the shipped garages: browsing with wrap-round, one vehicle on show even
// after two steps in one frame, purchase with exactly enough and too few coins, choosing owned
// and unowned vehicles, the truck garage's play button, a stored index outside the list, and
// the vehicle on show being silent and not drivable.
#include "GarageFixture.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Json.h"
#include "engine/core/ScriptedInput.h"
#include "game/state/Keys.h"
#include "game/vehicle/CarController.h"

namespace kerb::test {
namespace {

// The tests prepare the store, call Open to load a garage and step its first frames, and then
// mostly call the CarSelect operations directly, as the buttons would. Results are read back from
// the store, from the active flags of the panel's objects and from the vehicles tagged as the
// player's. Open must come before any use of select or world, and it replaces both. In the store
// the value 3 stands for yes: owned, first run done, night mode on. The last two tests build a
// world by hand instead of loading a shipped garage.
class CarSelectTest : public GarageFixture {};

TEST_F(CarSelectTest, StartsOnTheStoredVehicleWithTheFirstRunCoins) {
  store->SetInt("CarID", 1);
  Open("Garage Car");
  EXPECT_EQ(select->ID, 1);
  EXPECT_EQ(ShownName(), "CarHatch");
  EXPECT_EQ(Text("Canvas/Coins/Value"), "1400");
  EXPECT_EQ(Text("Canvas/GaragePanel/Price/Value"), "800");
  // Not owned: lock and buy shown, play hidden.
  EXPECT_TRUE(Shown("Canvas/GaragePanel/Locked"));
  // The garage panel is still hidden at this point, but Shown reads an object's own flag, so its
  // buttons can be checked all the same.
  EXPECT_TRUE(Shown("Canvas/GaragePanel/Buy"));
  EXPECT_FALSE(Shown("Canvas/GaragePanel/Play"));
  // The level panel comes first.
  EXPECT_TRUE(Shown("Canvas/LevelPanel"));
  EXPECT_FALSE(Shown("Canvas/GaragePanel"));
}

// With three cars the steps run 0, 1, 2, 0 forwards and then 0, 2, 1, 0 backwards, so both ends of
// the list are crossed. Only car 0 is owned after the first run, hence the lock on every other
// index.
TEST_F(CarSelectTest, NextAndPreviousWrapAndStoreTheIndexAtOnce) {
  Open("Garage Car");
  struct Step {
    bool next;
    int id;
    const char* name;
  };
  for (const Step& s : {Step{true, 1, "CarHatch"}, Step{true, 2, "CarSport"}, Step{true, 0, "CarSedan"},
                        Step{false, 2, "CarSport"}, Step{false, 1, "CarHatch"}, Step{false, 0, "CarSedan"}}) {
    s.next ? select->NextCar() : select->PrevCar();
    EXPECT_EQ(select->ID, s.id);
    EXPECT_EQ(store->GetInt("CarID"), s.id) << "stored at once, owned or not";
    Frames(1);
    EXPECT_EQ(ShownName(), s.name);
    EXPECT_EQ(select->tempG.get(), *VehiclesOnShow().begin());
    EXPECT_EQ(Text("Canvas/GaragePanel/Price/Value"), std::to_string(select->Values[static_cast<size_t>(s.id)]));
    EXPECT_EQ(Shown("Canvas/GaragePanel/Locked"), s.id != 0);
    EXPECT_EQ(Shown("Canvas/GaragePanel/Play"), s.id == 0);
  }
}

TEST_F(CarSelectTest, TwoStepsInOneFrameLeaveOneVehicleOnShow) {
  Open("Garage Car");
  select->NextCar();
  select->NextCar();
  // Checked before a frame is stepped: the vehicle from the first step must not be counted even
  // within the same frame.
  EXPECT_EQ(VehiclesOnShow().size(), 1u);
  Frames(1);
  EXPECT_EQ(ShownName(), "CarSport");
  // A truck with its trailer goes as a whole.
  Open("Garage Truck");
  select->NextCar();
  select->PrevCar();
  select->NextCar();
  Frames(1);
  EXPECT_EQ(ShownName(), "TruckTrailer");
  // The trailer has its own tag and is counted separately, so one left behind by a replaced truck
  // would show up here.
  EXPECT_EQ(world->FindAllWithTag("Trailer").size(), 1u);
}

TEST_F(CarSelectTest, BuyingWithExactlyThePriceLeavesNoCoins) {
  store->SetInt("Coins", 800);
  // Marks the first run as done, so that opening the garage keeps the 800 coins instead of giving
  // the starting 1400.
  store->SetInt("FirstRun", 3);
  Open("Garage Car");
  select->NextCar();
  select->BuyCar();
  EXPECT_EQ(store->GetInt("Car1"), 3);
  EXPECT_EQ(store->GetInt("Coins"), 0);
  EXPECT_EQ(Text("Canvas/Coins/Value"), "0");
  EXPECT_FALSE(Shown("Canvas/GaragePanel/Locked"));
  EXPECT_FALSE(Shown("Canvas/GaragePanel/Buy"));
  EXPECT_TRUE(Shown("Canvas/GaragePanel/Play"));
  EXPECT_FALSE(Shown("Canvas/Warning"));
}

// Each store holds one coin less than the price, for example 799 for the car at 800, and must
// still hold 799 afterwards. The car garage's warning goes away by itself, while the bus and truck
// warnings stay up until OffWarning is called.
TEST_F(CarSelectTest, OneCoinTooFewShowsTheWarningAndChangesNothing) {
  struct Case {
    const char* scene;
    const char* owned;
    int price;
    bool hidesItself;
  };
  for (const Case& c : {Case{"Garage Car", "Car1", 800, true}, Case{"Garage Bus", "Bus1", 1100, false},
                        Case{"Garage Truck", "Truck1", 1300, false}}) {
    SCOPED_TRACE(c.scene);
    store = ProgressStore::InMemory();
    store->SetInt("FirstRun", 3);
    store->SetInt("Coins", c.price - 1);
    Open(c.scene);
    select->NextCar();
    select->BuyCar();
    EXPECT_TRUE(Shown("Canvas/Warning"));
    EXPECT_EQ(store->GetInt(c.owned), 0);
    EXPECT_EQ(store->GetInt("Coins"), c.price - 1);
    EXPECT_TRUE(Shown("Canvas/GaragePanel/Locked"));
    Frames(70);  // past the car warning's second
    EXPECT_EQ(Shown("Canvas/Warning"), !c.hidesItself);
    select->OffWarning();
    EXPECT_FALSE(Shown("Canvas/Warning"));
  }
}

TEST_F(CarSelectTest, ChoosingAnOwnedVehicleLoadsTheLevelAndAnUnownedOneDoesNothing) {
  Open("Garage Car");
  select->NextCar();  // car 1, not owned
  select->SelectCar();
  Frames(1);
  EXPECT_EQ(world->ActiveSceneName(), "Garage Car");
  EXPECT_FALSE(Shown("Canvas/Loading"));
  select->PrevCar();  // car 0, owned from the first run
  select->SelectCar();  // outside a frame the load happens at once
  EXPECT_EQ(store->GetInt("CarID"), 0);
  EXPECT_EQ(world->ActiveSceneName(), "MainLevel");
}

TEST_F(CarSelectTest, TheNightSceneIsChosenOnlyWhenNightModeIsOn) {
  Open("Garage Car");
  // The name is set by hand so the result shows which field was picked. A missing NightMode and
  // the value 2 both give the day scene; only 3 gives the night one.
  select->LevelNameNight = "MainLevelNight";
  EXPECT_EQ(select->LevelSceneName(), "MainLevel");
  store->SetInt("NightMode", 2);
  EXPECT_EQ(select->LevelSceneName(), "MainLevel");
  store->SetInt("NightMode", 3);
  EXPECT_EQ(select->LevelSceneName(), "MainLevelNight");
  // A scene that does not exist is refused: the garage stays, with no loading panel left up.
  select->LevelNameNight = "NoSuchLevelNight";
  // Night mode is still on and car 0 is owned, so the missing scene is the only reason for the
  // refusal.
  select->SelectCar();
  Frames(1);
  EXPECT_EQ(world->ActiveSceneName(), "Garage Car");
  EXPECT_FALSE(Shown("Canvas/Loading"));
}

// The visible play button does not mean the truck can be used: SelectCar itself has to turn down
// an unowned one.
TEST_F(CarSelectTest, TheTruckGarageKeepsItsPlayButtonForALockedTruck) {
  Open("Garage Truck");
  select->NextCar();
  EXPECT_TRUE(Shown("Canvas/GaragePanel/Locked"));
  EXPECT_TRUE(Shown("Canvas/GaragePanel/Play"));
  select->SelectCar();
  Frames(1);
  EXPECT_EQ(world->ActiveSceneName(), "Garage Truck");
}

// The correction is also written back, so the store holds 0 afterwards, while the log message
// names the index that was found.
TEST_F(CarSelectTest, AStoredIndexOutsideTheListShowsVehicleZero) {
  for (int stored : {3, -1, 1000000}) {
    store = ProgressStore::InMemory();
    store->SetInt("BusID", stored);
    Open("Garage Bus");
    EXPECT_EQ(select->ID, 0) << stored;
    EXPECT_EQ(store->GetInt("BusID"), 0);
    EXPECT_EQ(ShownName(), "BusCity");
    EXPECT_TRUE(Log::Contains("BusID is " + std::to_string(stored))) << stored;
  }
}

TEST_F(CarSelectTest, TheVehicleOnShowIsSilentAndCannotBeDriven) {
  Open("Garage Car");
  for (int step = 0; step < 3; ++step) {
    // Each of the three cars gets half a second on show before it is checked, so a sound or
    // movement that begins after the first frame is noticed too.
    Frames(30);
    GameObject* shown = *VehiclesOnShow().begin();
    auto* controller = shown->GetComponent<CarController>();
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->canControll);
    for (AudioSource* source : shown->GetComponentsInChildren<AudioSource>(true))
      EXPECT_FALSE(source->isPlaying()) << shown->name() << "/" << source->gameObject().name();
    // It stands on the turntable.
    EXPECT_NEAR(shown->transform().position().x, 0.0f, 0.05f);
    EXPECT_NEAR(shown->transform().position().z, 0.0f, 0.05f);
    select->NextCar();
  }
}

// A player's clicks at 1280 x 720 (origin bottom left): the level button, the next arrow, paint
// 5 and the menu button all reach their controls through the panels drawn over them.
TEST_F(CarSelectTest, ThePanelsControlsTakeClicks) {
  Open("Garage Car");
  ScriptedInput clicks;
  std::string error;
  Json actions = Json::array();
  int frame = 3;
  // The order matters, since the level button opens the garage panel that holds the next two
  // controls. Presses fall on frames 3, 7, 11 and 15, each released one frame later.
  for (Vec2 at : {Vec2{220, 480}, Vec2{970, 370}, Vec2{1135, 505}, Vec2{80, 682}}) {
    actions.push_back({{"frame", frame}, {"pointer", "press"}, {"position", {at.x, at.y}}});
    actions.push_back({{"frame", frame + 1}, {"pointer", "release"}, {"position", {at.x, at.y}}});
    frame += 4;
  }
  ASSERT_EQ(clicks.Parse(Json{{"actions", actions}}.dump()).error(), "");
  world->SetInputSource(&clicks);
  Frames(frame + 2);
  world->SetInputSource(nullptr);
  // An absent key also reads as 0, so it is the car and colour below that show the level click
  // opened the garage panel. The colour being stored under car 1 shows that the arrow took effect
  // before the paint.
  EXPECT_EQ(store->GetInt("CarLevelID"), 0);
  EXPECT_EQ(store->GetInt("CarID"), 1);
  EXPECT_EQ(store->GetInt("CarColor1"), 5);
  EXPECT_EQ(world->ActiveSceneName(), "MainMenu");
}

// No first-run coins are given here, unlike in the shipped garage with its 1400: the panel alone
// marks vehicle 0 of each type as owned and the first run as done.
TEST(CarSelectFallbackTest, AGarageOnAnEmptyStoreOwnsVehicleZeroButGetsNoCoins) {
  World world;
  ObjectTemplate* sedan = world.Template("CarSedan");
  ASSERT_NE(sedan, nullptr);
  GameObject* spot = world.CreateObject("Spot");
  GameObject* panel = world.CreateObject("Panel");
  auto* select = panel->AddComponent<CarSelect>();
  // The vehicles, their prices and the spot are filled in before the first Step, which is when the
  // panel starts and puts its vehicle on show.
  select->cars = {TemplateRef{"CarSedan", sedan}};
  select->Values = {0};
  select->point = spot;
  world.Step(kFrame);
  for (const char* key : {"Car0", "Bus0", "Truck0", "FirstRun"}) EXPECT_EQ(world.store().GetInt(key), 3) << key;
  EXPECT_EQ(world.store().GetInt("Coins"), 0);
  EXPECT_EQ(world.store().GetInt("CarLevelNum"), 0);
  EXPECT_NE(world.FindWithTag("Player"), nullptr);
}

// Two vehicles with one price are refused while the scene loads, and the message gives both
// numbers.
TEST(CarSelectSceneTest, PricesMustCoverEveryVehicle) {
  World world;
  Result<void> r = world.LoadSceneJson("Garage Test", R"({"objects": [{"name": "Panel", "components": [
      {"type": "CarSelect", "fields": {"cars": ["CarSedan", "CarHatch"], "Values": [0]}}]}]})");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("Values has 1 prices for 2 vehicles"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace kerb::test
