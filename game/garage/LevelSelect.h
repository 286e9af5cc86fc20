// The level panel of one vehicle type: lock signs over the levels not yet open, the best time
// of each level ("mm:ss", the time left at the best finish), and the choice of an open level.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"
#include "game/state/VehicleType.h"

namespace kerb {

class LevelSelect : public Component {
  KERB_COMPONENT(LevelSelect)

 public:
  std::vector<Ref<GameObject>> Locks;
  int temp = 0;  // open levels, read at start
  Ref<GameObject> LevelSelectMenu;
  Ref<GameObject> CarSelectMenu;
  std::vector<Ref<UIText>> bestTime;
  VehicleType vehicleType = VehicleType::Car;

  static void Reflect(ClassBuilder<LevelSelect>& c);

  // "mm:ss" of a best time: each part at least two digits, the seconds rounded down.
  static std::string FormatTime(float minutes, float seconds);

  // Chooses level `id` if it is open and one of the panel's levels; a negative or locked
  // level does nothing.
  void LoadLevel(int id);

  void OnStart() override;
};

}  // namespace kerb
