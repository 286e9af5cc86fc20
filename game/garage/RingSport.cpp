// The rims shop's start, purchase and lock signs.
#include "game/garage/RingSport.h"

#include <algorithm>

#include "engine/store/ProgressStore.h"
#include "game/garage/Showroom.h"
#include "game/parking/LevelUtil.h"
#include "game/state/Keys.h"

namespace kerb {

// Sells rim sets for one car and fits the chosen one. The store holds the bought flags, the fitted
// set and the coins, and both the lock signs and the rims on show are set from it. Begin must read
// carID first, since the store keys are built from it. A successful SelectRing ends in LoadRings,
// so buying a set and refitting an owned one reach the car by the same path.
KERB_REGISTER_COMPONENT(RingSport)

void RingSport::Reflect(ClassBuilder<RingSport>& c) {
  c.Field("carRings", &RingSport::carRings)
      .Field("ringPrice", &RingSport::ringPrice)
      .Field("ScoreText", &RingSport::ScoreText)
      .Field("ringLocks", &RingSport::ringLocks)
      .Field("Shop", &RingSport::Shop)
      .Operation("SelectRing", &RingSport::SelectRing)
      .Operation("LoadRings", &RingSport::LoadRings)
      .Operation("CheakLocks", &RingSport::CheakLocks);
}

void RingSport::OnStart() { StartRoutine(Begin()); }

Routine RingSport::Begin() {
  ProgressStore& store = world().store();
  // Cars 0 and 1 always own rim set 0.
  store.SetMany({{Keys::RingKey(0, 0), Keys::kYes}, {Keys::RingKey(1, 0), Keys::kYes}});
  carID = store.GetInt("CarID");
  // Needs only carID, so the signs are set before the wait; the vehicle is looked up after it.
  CheakLocks();
  co_await EndOfFrame();
  GameObject* shown = garage::VehicleOnShow(world());
  carRings = shown ? shown->GetComponent<CarRings>() : nullptr;
  LoadRings();
}

void RingSport::CheakLocks() {
  ProgressStore& store = world().store();
  for (size_t i = 0; i < ringLocks.size(); ++i) {
    const std::string key = Keys::RingKey(carID, static_cast<int>(i));
    // An empty key counts as not bought, so its sign stays up.
    level::Show(ringLocks[i], !(!key.empty() && Keys::IsYes(store.GetInt(key))));
  }
}

void RingSport::LoadRings() {
  CheakLocks();
  const std::string key = Keys::RingIdKey(carID);
  if (key.empty() || !carRings) return;
  carRings->ShowSet(world().store().GetInt(key));
}

void RingSport::SelectRing(int id) {
  // The smaller number decides: with 3 prices only ids 0 to 2 pass, which keeps ringPrice[id]
  // below in range.
  const size_t sets = std::min<size_t>(CarRings::kSets, ringPrice.size());
  if (!garage::InList(id, sets, "RingSport", "rim set")) return;
  const std::string boughtKey = Keys::RingKey(carID, id);
  const std::string fittedKey = Keys::RingIdKey(carID);
  if (boughtKey.empty() || fittedKey.empty()) {
    Log::Warning("RingSport: car index {} is negative; no rim set is selected", carID);
    return;
  }
  ProgressStore& store = world().store();
  if (Keys::IsYes(store.GetInt(boughtKey))) {
    store.SetInt(fittedKey, id);
  } else {
    const int price = ringPrice[static_cast<size_t>(id)];
    const int coins = store.GetInt(Keys::kCoins);
    if (coins < price) {
      level::Show(Shop, true);
      return;
    }
    // Stored together, so coins are not spent without the purchase: 500 coins at a price of 300
    // leave 200, the bought flag and the fitted id.
    store.SetMany({{Keys::kCoins, coins - price}, {boughtKey, Keys::kYes}, {fittedKey, id}});
    level::Write(ScoreText, std::to_string(coins - price));
    if (static_cast<size_t>(id) < ringLocks.size()) level::Show(ringLocks[static_cast<size_t>(id)], false);
  }
  LoadRings();
}

}  // namespace kerb
