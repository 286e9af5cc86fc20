// Browsing, purchase and choice in the garage.
#include "game/garage/CarSelect.h"

#include "engine/store/ProgressStore.h"
#include "game/garage/RingSport.h"
#include "game/garage/Showroom.h"
#include "game/parking/LevelUtil.h"
#include "game/state/Keys.h"
#include "game/state/MainUtility.h"
#include "game/state/SceneSwitch.h"

namespace kerb {

// Keeps ID, the index of the vehicle on show, in step with the store, the spawned vehicle and the
// price and lock displays. OnStart reads ID and fills the panel; NextCar and PrevCar work out a
// wrapped index and give it to Step, which stores it and replaces the vehicle. BuyCar and
// SelectCar then act on the current ID, the first trading coins for ownership, the second loading
// a level only for an owned vehicle.
KERB_REGISTER_COMPONENT(CarSelect)

void CarSelect::Reflect(ClassBuilder<CarSelect>& c) {
  c.Field("cars", &CarSelect::cars)
      .Field("point", &CarSelect::point)
      .Field("Values", &CarSelect::Values)
      .Field("Lock", &CarSelect::Lock)
      .Field("Shop", &CarSelect::Shop)
      .Field("Buy", &CarSelect::Buy)
      .Field("ID", &CarSelect::ID)
      .Field("TotalScore", &CarSelect::TotalScore)
      .Field("CarValue", &CarSelect::CarValue)
      .Field("Loading", &CarSelect::Loading)
      .Field("LevelNameDay", &CarSelect::LevelNameDay)
      .Field("LevelNameNight", &CarSelect::LevelNameNight)
      .Field("vType", &CarSelect::vType)
      .Field("ringSport", &CarSelect::ringSport)
      .Operation("NextCar", &CarSelect::NextCar)
      .Operation("PrevCar", &CarSelect::PrevCar)
      .Operation("BuyCar", &CarSelect::BuyCar)
      .Operation("SelectCar", &CarSelect::SelectCar)
      .Operation("OffWarning", &CarSelect::OffWarning);
}

Result<void> CarSelect::CheckSettings() const {
  if (cars.empty()) return Fail("cars needs at least one vehicle template");
  for (size_t i = 0; i < cars.size(); ++i)
    if (!cars[i]) return Fail("cars entry " + std::to_string(i) + " names no template");
  // Surplus prices are accepted, but too few must be refused before the next loop, which indexes
  // Values by vehicle.
  if (Values.size() < cars.size())
    return Fail("Values has " + std::to_string(Values.size()) + " prices for " + std::to_string(cars.size()) +
                " vehicles");
  for (size_t i = 0; i < cars.size(); ++i)
    if (Values[i] < 0) return Fail("Values entry " + std::to_string(i) + " is a negative price");
  if (!Keys::For(vType)) return Fail("vType must be Car, Bus or Truck");
  return Ok();
}

std::string CarSelect::LevelSceneName() const {
  return Keys::IsYes(world().store().GetInt(Keys::kNightMode)) ? LevelNameNight : LevelNameDay;
}

bool CarSelect::Owned(int index) const {
  const std::string key = Keys::OwnedKey(vType, index);
  return !key.empty() && Keys::IsYes(world().store().GetInt(key));
}

GameObject* CarSelect::PlayButton() const {
  MainUtility* shell = GetComponent<MainUtility>();
  return shell ? shell->PlayBtnGarage.get() : nullptr;
}

void CarSelect::OnStart() {
  ProgressStore& store = world().store();
  if (!Keys::IsYes(store.GetInt(Keys::kFirstRun))) {
    // Grants the first vehicle of all three types whatever vType this panel has, because the
    // first-run flag is shared and the block is skipped once it is set.
    store.SetMany({{Keys::OwnedKey(VehicleType::Car, 0), Keys::kYes},
                   {Keys::OwnedKey(VehicleType::Bus, 0), Keys::kYes},
                   {Keys::OwnedKey(VehicleType::Truck, 0), Keys::kYes},
                   {Keys::kFirstRun, Keys::kYes}});
  }
  const std::string idKey = Keys::IdKey(vType);
  if (idKey.empty() || cars.empty()) return;
  ID = store.GetInt(idKey);
  // With 4 vehicles a stored 6 becomes 0, and the corrected index is written back so that other
  // readers of the key agree with the vehicle shown.
  if (ID < 0 || ID >= static_cast<int>(cars.size())) {
    Log::Warning("CarSelect: {} is {} but the garage has {} vehicles; vehicle 0 is shown", idKey, ID, cars.size());
    ID = 0;
    store.SetInt(idKey, ID);
  }
  ShowVehicle();
  level::Write(TotalScore, std::to_string(store.GetInt(Keys::kCoins)));
  ShowPrice();
  ShowOwnership();
}

// Returns null when the template or the display point is missing, and Step passes that on as a
// null rim component. ID must already be within cars.
GameObject* CarSelect::ShowVehicle() {
  const TemplateRef& entry = cars[static_cast<size_t>(ID)];
  if (!entry || !point) return nullptr;
  const Transform& spot = point->transform();
  return world().Instantiate(*entry.tmpl, spot.position(), spot.rotation());
}

void CarSelect::ShowPrice() {
  if (static_cast<size_t>(ID) < Values.size()) level::Write(CarValue, std::to_string(Values[static_cast<size_t>(ID)]));
}

void CarSelect::ShowOwnership() {
  const bool owned = Owned(ID);
  level::Show(Lock, !owned);
  level::Show(Buy, !owned);
  // For trucks the play button is left as it is; SelectCar still refuses a truck that is not
  // owned.
  if (vType == VehicleType::Car || vType == VehicleType::Bus)
    if (GameObject* play = PlayButton()) play->SetActive(owned);
}

void CarSelect::Step(int newId) {
  const std::string idKey = Keys::IdKey(vType);
  if (idKey.empty() || cars.empty()) return;
  ID = newId;
  // Stored before the new vehicle is spawned, because its components read the store as they are
  // created: CarRings takes "CarID" to choose its rims.
  world().store().SetInt(idKey, ID);
  // The old vehicle is looked up before the new one exists, so the lookup cannot return the
  // newcomer.
  if (GameObject* shown = garage::VehicleOnShow(world())) world().Destroy(shown);
  tempG = ShowVehicle();
  if (vType == VehicleType::Car && ringSport) {
    // The rim panel gets the new index and rim component before the two calls below, so they do
    // not work on the vehicle just removed.
    ringSport->carID = ID;
    ringSport->carRings = tempG ? tempG->GetComponent<CarRings>() : nullptr;
    ringSport->LoadRings();
    ringSport->CheakLocks();
  }
  ShowOwnership();
  ShowPrice();
}

void CarSelect::NextCar() {
  const int count = static_cast<int>(cars.size());
  // With 5 vehicles 3 goes to 4 and 4 goes to 0; a negative ID also restarts at 0.
  Step(ID >= count - 1 || ID < 0 ? 0 : ID + 1);
}

void CarSelect::PrevCar() {
  const int count = static_cast<int>(cars.size());
  // With 5 vehicles 0 goes to 4 and 3 goes to 2. An empty list yields -1, which Step drops before
  // using it.
  Step(ID <= 0 || ID >= count ? count - 1 : ID - 1);
}

void CarSelect::BuyCar() {
  if (ID < 0 || static_cast<size_t>(ID) >= Values.size() || static_cast<size_t>(ID) >= cars.size()) {
    Log::Warning("CarSelect: vehicle {} has no price; it cannot be bought", ID);
    return;
  }
  ProgressStore& store = world().store();
  const int price = Values[static_cast<size_t>(ID)];
  const int coins = store.GetInt(Keys::kCoins);
  // An exact match is enough: 500 coins buy a vehicle priced 500 and leave 0.
  if (coins < price) {
    level::Show(Shop, true);
    // Only the car panel closes the warning by timer; for buses and trucks it stays until
    // OffWarning is called.
    if (vType == VehicleType::Car) Invoke("OffWarning", kCarWarningSeconds, [this] { OffWarning(); });
    return;
  }
  const std::string ownedKey = Keys::OwnedKey(vType, ID);
  if (ownedKey.empty()) return;
  // Coins and ownership together: a crash between two writes must not take the coins only.
  store.SetMany({{ownedKey, Keys::kYes}, {Keys::kCoins, coins - price}});
  level::Show(Lock, false);
  level::Show(Buy, false);
  if (GameObject* play = PlayButton()) play->SetActive(true);
  level::Write(TotalScore, std::to_string(coins - price));
}

void CarSelect::OffWarning() {
  // Drops a pending timed call, so a warning closed early does not leave a timer behind that would
  // cut the next one short.
  CancelInvoke("OffWarning");
  level::Show(Shop, false);
}

void CarSelect::SelectCar() {
  if (!Owned(ID)) return;
  const std::string idKey = Keys::IdKey(vType);
  if (idKey.empty()) return;
  // Written before the load is requested, since CarLoader reads this key when the level starts.
  world().store().SetInt(idKey, ID);
  LoadSceneFromControl(
      world(), LevelSceneName(), "CarSelect", [this] { level::Show(Loading, true); },
      [panel = Loading] { level::Show(panel, false); });
}

}  // namespace kerb
