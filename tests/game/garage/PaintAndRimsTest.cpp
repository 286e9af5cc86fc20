// Paint and rims on the shipped garages and vehicles: paint stored per vehicle and shown on the
// vehicle on show, re-applied to a new instance (indices 8 and up only on the one on show),
// rim purchase with the coins and the purchase in one step, the free set, fitting a set wheel by
// wheel, and indices outside their lists selecting nothing.
#include "GarageFixture.h"

#include "engine/graphics/MeshRenderer.h"
#include "game/garage/CarRings.h"
#include "game/garage/ColorLoader.h"
#include "game/garage/ColorPicker.h"
#include "game/garage/RingSport.h"

namespace kerb::test {
namespace {

class PaintTest : public GarageFixture {
 protected:
  ColorPicker* picker() { return world->FindComponent<ColorPicker>(); }
  Color ShownPaint() {
    GameObject* shown = *VehiclesOnShow().begin();
    return shown->GetComponentInChildren<ColorLoader>()->mat->color();
  }
};

TEST_F(PaintTest, PaintIsKeptPerVehicleAndShownOnTheVehicleOnShow) {
  Open("Garage Car");
  select->NextCar();  // car 1, not owned: painting is free and needs no ownership
  picker()->SetColor(5);  // in the same frame as the step
  Frames(1);
  EXPECT_EQ(store->GetInt("CarColor1"), 5);
  EXPECT_EQ(ShownPaint(), picker()->Colors[5]);
  select->NextCar();
  picker()->SetColor(2);
  EXPECT_EQ(store->GetInt("CarColor2"), 2);
  EXPECT_EQ(store->GetInt("CarColor1"), 5);
  // Back to car 1: it comes with its own paint.
  select->PrevCar();
  Frames(1);
  EXPECT_EQ(ShownPaint(), picker()->Colors[5]);
}

TEST_F(PaintTest, ANewBusIsPaintedFromItsStoredIndex) {
  store->SetInt("BusColor1", 5);
  store->SetInt("BusID", 1);
  Open("Garage Bus");
  EXPECT_EQ(ShownPaint(), picker()->Colors[5]);
}

TEST_F(PaintTest, PaintsFromEightOnAreShownButNotReappliedAndOutsideTheListSelectNothing) {
  Open("Garage Car");
  ColorPicker* p = picker();
  p->Colors.push_back(Color{0.5f, 0.1f, 0.9f, 1});  // a ninth colour
  const Color templateLook = world->Template("CarSedan")->root->GetComponentInChildren<ColorLoader>(true)->mat->color();
  p->SetColor(8);
  EXPECT_EQ(store->GetInt("CarColor0"), 8);
  EXPECT_EQ(ShownPaint(), p->Colors[8]);
  // A new instance keeps its template's look for 8: painting one vehicle never repaints another.
  select->NextCar();
  select->PrevCar();
  Frames(1);
  EXPECT_EQ(ShownPaint(), templateLook);
  for (int bad : {9, -1, 100}) {
    Log::Clear();
    p->SetColor(bad);
    EXPECT_EQ(store->GetInt("CarColor0"), 8) << bad;
    EXPECT_TRUE(Log::Contains("colour " + std::to_string(bad) + " is not one of")) << bad;
  }
}

TEST_F(PaintTest, EveryPaintedPartOfTheVehicleTakesThePaint) {
  Open("Garage Truck");
  select->NextCar();  // the tractor and trailer
  Frames(1);
  picker()->SetColor(3);
  GameObject* shown = *VehiclesOnShow().begin();
  std::shared_ptr<Material> paint = shown->GetComponentInChildren<ColorLoader>()->mat;
  int painted = 0;
  for (MeshRenderer* r : shown->GetComponentsInChildren<MeshRenderer>(true))
    for (auto& m : r->sharedMaterials())
      if (m == paint) ++painted;
  EXPECT_GE(painted, 3);
  EXPECT_EQ(paint->color(), picker()->Colors[3]);
}

class RimsTest : public GarageFixture {
 protected:
  RingSport* shop() { return world->FindComponent<RingSport>(); }
  // Which set each wheel shows, by the rim objects' active flags; -1 when not exactly one.
  std::vector<int> FittedPerWheel() {
    GameObject* shown = *VehiclesOnShow().begin();
    CarRings* rings = shown->GetComponent<CarRings>();
    std::vector<int> out;
    for (size_t wheel = 0; wheel < rings->rings_0.size(); ++wheel) {
      int on = -1, count = 0;
      for (int s = 0; s < CarRings::kSets; ++s)
        if ((*rings->Set(s))[wheel]->activeSelf()) {
          on = s;
          ++count;
        }
      out.push_back(count == 1 ? on : -1);
    }
    return out;
  }
  bool LockShown(int set) { return Shown("Canvas/GaragePanel/Rims/Rim" + std::to_string(set) + "/Lock"); }
};

TEST_F(RimsTest, CarsZeroAndOneOwnTheFirstSetAndTheOthersMustBuyIt) {
  Open("Garage Car");
  EXPECT_EQ(store->GetInt("0Ring0"), 3);
  EXPECT_EQ(store->GetInt("1Ring0"), 3);
  EXPECT_FALSE(LockShown(0));
  EXPECT_TRUE(LockShown(1));
  select->NextCar();
  EXPECT_FALSE(LockShown(0));
  select->NextCar();  // car 2
  EXPECT_TRUE(LockShown(0));
  EXPECT_EQ(store->GetInt("2Ring0"), 0);
  // Set 0 costs nothing: choosing it buys it without touching the coins.
  shop()->SelectRing(0);
  EXPECT_EQ(store->GetInt("2Ring0"), 3);
  EXPECT_EQ(store->GetInt("Coins"), 1400);
  EXPECT_FALSE(LockShown(0));
}

TEST_F(RimsTest, BuyingASetTakesItsPriceAndFitsItOnEveryWheel) {
  store->SetInt("FirstRun", 3);
  store->SetInt("Coins", 500);
  Open("Garage Car");
  EXPECT_EQ(FittedPerWheel(), (std::vector<int>{0, 0, 0, 0}));
  shop()->SelectRing(2);  // exactly its price
  EXPECT_EQ(store->GetInt("Coins"), 0);
  EXPECT_EQ(store->GetInt("0Ring2"), 3);
  EXPECT_EQ(store->GetInt("0RingID"), 2);
  EXPECT_EQ(Text("Canvas/Coins/Value"), "0");
  EXPECT_FALSE(LockShown(2));
  EXPECT_EQ(FittedPerWheel(), (std::vector<int>{2, 2, 2, 2}));
  // Already bought: fitted again for free.
  shop()->SelectRing(0);
  shop()->SelectRing(2);
  EXPECT_EQ(store->GetInt("Coins"), 0);
  EXPECT_EQ(FittedPerWheel(), (std::vector<int>{2, 2, 2, 2}));
  // The car shows its set when it comes back on show.
  select->NextCar();
  select->PrevCar();
  Frames(1);
  EXPECT_EQ(FittedPerWheel(), (std::vector<int>{2, 2, 2, 2}));
}

TEST_F(RimsTest, TooFewCoinsShowTheWarningAndChangeNothing) {
  store->SetInt("FirstRun", 3);
  store->SetInt("Coins", 299);
  Open("Garage Car");
  shop()->SelectRing(1);
  EXPECT_TRUE(Shown("Canvas/Warning"));
  EXPECT_EQ(store->GetInt("Coins"), 299);
  EXPECT_EQ(store->GetInt("0Ring1"), 0);
  EXPECT_EQ(store->GetInt("0RingID"), 0);
  EXPECT_TRUE(LockShown(1));
  EXPECT_EQ(FittedPerWheel(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(RimsTest, SetsOutsideTheShopAndStoredSetsOutsideZeroToThreeSelectNothing) {
  store->SetInt("0RingID", 5);
  Open("Garage Car");
  // The template's own look stays: set 0 on, the others off.
  EXPECT_EQ(FittedPerWheel(), (std::vector<int>{0, 0, 0, 0}));
  for (int bad : {4, -1}) {
    Log::Clear();
    shop()->SelectRing(bad);
    EXPECT_TRUE(Log::Contains("rim set " + std::to_string(bad) + " is not one of")) << bad;
  }
  EXPECT_EQ(store->GetInt("Coins"), 1400);
  EXPECT_EQ(store->GetInt("0RingID"), 5);
}

}  // namespace
}  // namespace kerb::test
