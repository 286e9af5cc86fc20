// The garage panel: shows one vehicle of its type at a time, steps through them, buys the one
// on show with coins and drives it (stores the choice and loads the level scene).
#pragma once

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Template.h"
#include "engine/ui/UIText.h"
#include "game/state/VehicleType.h"

namespace kerb {

class RingSport;

class CarSelect : public Component {
  KERB_COMPONENT(CarSelect)

 public:
  static constexpr float kCarWarningSeconds = 1.0f;

  std::vector<TemplateRef> cars;
  Ref<GameObject> point;
  std::vector<int> Values;  // price of each vehicle
  Ref<GameObject> Lock;
  Ref<GameObject> Shop;     // not-enough-coins warning
  Ref<GameObject> Buy;
  int ID = 0;
  Ref<UIText> TotalScore;
  Ref<UIText> CarValue;
  Ref<GameObject> Loading;
  std::string LevelNameDay = "MainLevel";
  std::string LevelNameNight = "MainLevel";
  VehicleType vType = VehicleType::Car;
  Ref<RingSport> ringSport;
  Ref<GameObject> tempG;    // the vehicle the last step showed

  static void Reflect(ClassBuilder<CarSelect>& c);
  Result<void> CheckSettings() const override;

  void NextCar();
  void PrevCar();
  void BuyCar();
  void SelectCar();
  void OffWarning();

  // The scene a choice loads: the night version when "NightMode" reads 3, else the day one.
  // Every level load of the garage goes through here.
  std::string LevelSceneName() const;
  bool Owned(int index) const;

  void OnStart() override;

 private:
  GameObject* ShowVehicle();
  void ShowOwnership();
  void ShowPrice();
  void Step(int newId);
  GameObject* PlayButton() const;
};

}  // namespace kerb
