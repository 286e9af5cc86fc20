// In a level: places the vehicle chosen in the garage (with its paint, rims and plates, which
// its own components apply) at this object's pose, and hands it to the level's traffic set-up.
// Bus and truck levels use it too, with their own type's chosen vehicle.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Template.h"
#include "game/state/VehicleType.h"

namespace kerb {

class CarLoader : public Component {
  KERB_COMPONENT(CarLoader)

 public:
  std::vector<TemplateRef> Car;  // by the type's chosen index ("CarID", "BusID", "TruckID")
  Ref<GameObject> CurrentCar;
  Vec3 OffSet{0, 0, 0};          // computed at start
  VehicleType vehicleType = VehicleType::Car;

  static void Reflect(ClassBuilder<CarLoader>& c);
  Result<void> CheckSettings() const override;

  // The index the type's chosen-vehicle key names; 0 (with a warning) for one outside Car.
  int ChosenIndex();

  void OnStart() override;
};

}  // namespace kerb
