// Showing one rim set.
#include "game/garage/CarRings.h"

#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

// Picks the rim set when the car is created: the stored "CarID" selects the key that holds the set
// number, and ShowSet switches the objects. Set is the one place that maps a number to a list,
// giving null outside 0 to 3.
KERB_REGISTER_COMPONENT(CarRings)

void CarRings::Reflect(ClassBuilder<CarRings>& c) {
  c.Field("rings_0", &CarRings::rings_0)
      .Field("rings_1", &CarRings::rings_1)
      .Field("rings_2", &CarRings::rings_2)
      .Field("rings_3", &CarRings::rings_3);
}

std::vector<Ref<GameObject>>* CarRings::Set(int set) {
  switch (set) {
    case 0: return &rings_0;
    case 1: return &rings_1;
    case 2: return &rings_2;
    case 3: return &rings_3;
    default: return nullptr;
  }
}

void CarRings::ShowSet(int set) {
  std::vector<Ref<GameObject>>* shown = Set(set);
  if (!shown) return;
  for (size_t i = 0; i < shown->size(); ++i) {
    if (GameObject* rim = (*shown)[i].get()) rim->SetActive(true);
    // Wheels are paired by index across the sets; the bounds test below lets another set have
    // fewer entries than the shown one.
    for (int other = 0; other < kSets; ++other) {
      if (other == set) continue;
      std::vector<Ref<GameObject>>& list = *Set(other);
      if (i < list.size())
        if (GameObject* rim = list[i].get()) rim->SetActive(false);
    }
  }
}

void CarRings::OnCreate() {
  ProgressStore& store = world().store();
  carID = store.GetInt("CarID");
  const std::string key = Keys::RingIdKey(carID);
  if (!key.empty()) ShowSet(store.GetInt(key));
}

}  // namespace kerb
