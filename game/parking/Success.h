// The level screens' buttons: continue to the next level, retry, back to the garage, and the
// guidance-arrow switch.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"
#include "game/state/VehicleType.h"

namespace kerb {

class ParkingManager;

class Success : public Component {
  KERB_COMPONENT(Success)

 public:
  static constexpr float kFindDelay = 0.3f;

  Ref<UIText> LoadingTXT;
  Ref<ParkingManager> manager;  // found 0.3 s after start
  std::string garageName = "Garage Bus";
  VehicleType vehicleType = VehicleType::Car;

  static void Reflect(ClassBuilder<Success>& c);

  // Raises the stored level index and reloads the scene; after the scene's last layout it
  // loads garageName instead.
  void Continue();
  void Retry();
  void Exit();
  void ActiveHelper();

  void OnStart() override;

 private:
  Routine FindManager();
};

}  // namespace kerb
