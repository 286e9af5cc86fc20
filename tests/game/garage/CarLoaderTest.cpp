// The level scenes place the vehicle chosen in the garage: the type's chosen index, its paint and
// rims, at the active layout's spawn point (cars from index 2 let down from 4 units up), handed to
// the traffic; an index outside the list places vehicle 0; the exits lead to the own garage.
#include "GarageFixture.h"

#include "engine/base/Json.h"
#include "engine/core/ScriptedInput.h"
#include "game/garage/CarLoader.h"
#include "game/garage/CarRings.h"
#include "game/garage/ColorLoader.h"
#include "game/parking/PauseMen.h"
#include "game/parking/Success.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb::test {
namespace {

// Each test writes its choices into the in-memory store, then Play builds a fresh world over that
// store, loads a level scene and steps it, so the keys must be stored before Play runs. The placed
// vehicle is then read through the active CarLoader and checked against the scene around it. The
// exit test goes on to press a button through scripted input and watches which scene follows. The
// last test needs no store and feeds a small scene straight to a world of its own.
class CarLoaderTest : public ::testing::Test {
 protected:
  // Declared before the world, so that at teardown it is destroyed after the world that was given
  // a raw pointer to it.
  std::unique_ptr<ProgressStore> store = ProgressStore::InMemory();
  std::unique_ptr<World> world;
  // The log is cleared first, so a later Log::Contains sees only what this load wrote. A failed
  // ASSERT here leaves only this helper, not the test, which is why the tests check the loader for
  // null themselves.
  void Play(const char* scene, int frames) {
    Log::Clear();
    store->SetInt("Loaded", 3);  // no reload on entry: the first load is the one looked at
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    Result<void> r = world->LoadScene(scene);
    ASSERT_TRUE(r.ok()) << r.error();
    for (int f = 0; f < frames; ++f) world->Step(kFrame);
  }
  CarLoader* ActiveLoader() { return world->FindComponent<CarLoader>(); }
};

TEST_F(CarLoaderTest, PlacesTheChosenCarWithItsPaintAndRimsAtTheSpawnPoint) {
  store->SetInt("CarID", 1);
  store->SetInt("CarColor1", 5);
  // In the rim keys the leading digit is the car and the trailing one the set: car 1 owns set 3
  // (the value 3 marks it as owned), and 1RingID fits that set.
  store->SetInt("1Ring3", 3);
  store->SetInt("1RingID", 3);
  store->SetInt("CarLevelID", 2);
  Play("MainLevel", 1);
  CarLoader* loader = ActiveLoader();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->gameObject().transform().parent()->gameObject().name(), "Layout2");
  GameObject* car = loader->CurrentCar.get();
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->name(), "CarHatch");
  EXPECT_EQ(world->FindWithTag("Player"), car);
  // One frame has already run, so the position is compared with some slack rather than exactly.
  EXPECT_LT(Distance(car->transform().position(), loader->transform().position()), 0.3f);
  EXPECT_EQ(loader->OffSet, (Vec3{0, 0, 0}));
  ColorLoader* paint = car->GetComponentInChildren<ColorLoader>();
  EXPECT_EQ(paint->mat->color(), paint->Colors[5]);
  CarRings* rings = car->GetComponent<CarRings>();
  for (size_t wheel = 0; wheel < 4; ++wheel) {
    EXPECT_TRUE(rings->rings_3[wheel]->activeSelf());
    EXPECT_FALSE(rings->rings_0[wheel]->activeSelf());
  }
  // Handed to the traffic set-up: the city fills with cars around it.
  ASSERT_NE(TrafficLaneManager::Instance, nullptr);
  EXPECT_GT(TrafficLaneManager::Instance->GetTotalAIVehicles(), 0);
  // An ASSERT, because the next line reads element 0 and must not run on an empty list.
  ASSERT_FALSE(TrafficLaneManager::Instance->TrafficMonitoredTransforms.empty());
  EXPECT_EQ(TrafficLaneManager::Instance->TrafficMonitoredTransforms[0].get(), car);
}

TEST_F(CarLoaderTest, CarsFromIndexTwoAreLetDownFromFourUnitsUp) {
  store->SetInt("CarID", 2);
  Play("MainLevel", 1);
  CarLoader* loader = ActiveLoader();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->OffSet, (Vec3{0, 4, 0}));
  EXPECT_EQ(loader->CurrentCar->name(), "CarSport");
  // The bound is 3.5 and not 4, which leaves half a unit for the drop during the frame already
  // stepped.
  EXPECT_GT(loader->CurrentCar->transform().position().y, loader->transform().position().y + 3.5f);
}

// A stored 0 and a refused index both end in vehicle 0, so the log tells them apart: TruckID 0
// places TruckBox without a warning, while CarID 7 places CarSedan with one.
TEST_F(CarLoaderTest, EachTypePlacesItsOwnChoiceAndAnIndexOutsideTheListPlacesVehicleZero) {
  struct Case {
    const char* scene;
    const char* key;
    int stored;
    const char* placed;
    const char* garage;
    bool warned;
  };
  for (const Case& c : {Case{"BusLevel", "BusID", 1, "BusCoach", "Garage Bus", false},
                        Case{"TruckLevel", "TruckID", 1, "TruckTrailer", "Garage Truck", false},
                        Case{"TruckLevel", "TruckID", 0, "TruckBox", "Garage Truck", false},
                        Case{"MainLevel", "CarID", 7, "CarSedan", "Garage Car", true},
                        Case{"BusLevel", "BusID", -2, "BusCity", "Garage Bus", true}}) {
    SCOPED_TRACE(std::string(c.scene) + " " + c.key + " " + std::to_string(c.stored));
    store = ProgressStore::InMemory();
    store->SetInt(c.key, c.stored);
    Play(c.scene, 2);
    CarLoader* loader = ActiveLoader();
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(loader->CurrentCar);
    EXPECT_EQ(loader->CurrentCar->name(), c.placed);
    EXPECT_EQ(Log::Contains(std::string(c.key) + " is " + std::to_string(c.stored)), c.warned);
    // Exactly one vehicle: the scene brings none of its own.
    std::set<GameObject*> roots;
    // Tagged objects are reduced to their roots, so several tagged parts of one vehicle count
    // once.
    for (GameObject* o : world->FindAllWithTag("Player")) roots.insert(&o->transform().root()->gameObject());
    EXPECT_EQ(roots.size(), 1u);
    EXPECT_EQ(world->FindComponent<Success>()->garageName, c.garage);
    EXPECT_EQ(world->FindComponent<PauseMen>()->garageName, c.garage);
  }
}

TEST_F(CarLoaderTest, ContinueAfterTheLastLayoutAndExitLeadToTheOwnGarage) {
  struct Case {
    const char* scene;
    const char* levelKey;
    int last;
    const char* garage;
  };
  for (const Case& c : {Case{"MainLevel", "CarLevelID", 2, "Garage Car"}, Case{"BusLevel", "BusLevelID", 1, "Garage Bus"},
                        Case{"TruckLevel", "TruckLevelID", 1, "Garage Truck"}}) {
    for (bool viaExit : {false, true}) {
      SCOPED_TRACE(std::string(c.scene) + (viaExit ? " exit" : " continue"));
      store = ProgressStore::InMemory();
      // Continue has to start on the last layout to run out of layouts; Exit is tried from layout
      // 0.
      store->SetInt(c.levelKey, viaExit ? 0 : c.last);
      Play(c.scene, 30);
      ASSERT_NE(world->FindComponent<Success>(), nullptr);
      // Pressed as a button is: during a frame, so the scene changes at the frame's end.
      ScriptedInput press;
      std::string error;
      ASSERT_EQ(press.Parse(std::string(R"({"actions": [{"frame": 0, "call": {"object": "Canvas", "component": "Success",
          "operation": ")") + (viaExit ? "Exit" : "Continue") + R"("}}]})").error(), "");
      world->SetInputSource(&press);
      world->Step(kFrame);
      // The script is local to this loop pass while the world lives on, so the world must let go
      // of it here.
      world->SetInputSource(nullptr);
      EXPECT_EQ(world->ActiveSceneName(), c.garage);
      // The stored layout stays as it was: after Continue on car layout 2 it is still 2, not 3.
      EXPECT_EQ(store->GetInt(c.levelKey), viaExit ? 0 : c.last);
    }
  }
}

// An empty vehicle list makes the load itself return an error, before any frame is stepped.
TEST(CarLoaderSceneTest, ALoaderWithoutVehiclesIsRefused) {
  World world;
  Result<void> r = world.LoadSceneJson("Level Test", R"({"objects": [{"name": "Spawn", "components": [
      {"type": "CarLoader", "fields": {"Car": []}}]}]})");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("at least one vehicle template"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace kerb::test
