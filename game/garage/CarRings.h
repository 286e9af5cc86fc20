// On each car: its four rim sets (one object per wheel in each), showing the fitted set when
// the car is created.
#pragma once

#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class CarRings : public Component {
  KERB_COMPONENT(CarRings)

 public:
  static constexpr int kSets = 4;

  std::vector<Ref<GameObject>> rings_0;
  std::vector<Ref<GameObject>> rings_1;
  std::vector<Ref<GameObject>> rings_2;
  std::vector<Ref<GameObject>> rings_3;
  int carID = 0;  // read from "CarID" when created

  static void Reflect(ClassBuilder<CarRings>& c);

  // Switches set `set` on and the other three off, wheel by wheel; a set outside 0..3
  // changes nothing.
  void ShowSet(int set);
  std::vector<Ref<GameObject>>* Set(int set);

  void OnCreate() override;
};

}  // namespace kerb
