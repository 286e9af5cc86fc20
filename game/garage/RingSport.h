// The car garage's rims shop: buys rim sets per car with coins and fits them to the car on
// show; its lock signs show which sets that car has not bought.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"
#include "game/garage/CarRings.h"

namespace kerb {

class RingSport : public Component {
  KERB_COMPONENT(RingSport)

 public:
  Ref<CarRings> carRings;        // the car on show's rim sets; found at start
  std::vector<int> ringPrice;    // by set 0..3
  Ref<UIText> ScoreText;
  std::vector<Ref<GameObject>> ringLocks;
  Ref<GameObject> Shop;          // not-enough-coins warning
  int carID = 0;

  static void Reflect(ClassBuilder<RingSport>& c);

  // Buys set `id` for the car on show if needed and the coins cover it (coins and purchase in
  // one store transaction), then fits it. A set outside 0..3 or the prices selects nothing.
  void SelectRing(int id);
  void LoadRings();
  void CheakLocks();

  void OnStart() override;

 private:
  Routine Begin();
};

}  // namespace kerb
