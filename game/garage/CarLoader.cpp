// Placing the chosen vehicle in a level.
#include "game/garage/CarLoader.h"

#include "engine/store/ProgressStore.h"
#include "game/parking/LevelLoader.h"
#include "game/state/Keys.h"

namespace kerb {

// Turns the stored vehicle index into a template at start, spawns it at this object's pose and
// passes the new vehicle's transform to the LevelLoader on the root of this object's hierarchy.
// The order matters: OffSet depends on the index, and ActiveTraffic needs the spawned vehicle.
KERB_REGISTER_COMPONENT(CarLoader)

void CarLoader::Reflect(ClassBuilder<CarLoader>& c) {
  c.Field("Car", &CarLoader::Car)
      .Field("CurrentCar", &CarLoader::CurrentCar)
      .Field("OffSet", &CarLoader::OffSet)
      .Field("vehicleType", &CarLoader::vehicleType);
}

Result<void> CarLoader::CheckSettings() const {
  if (Car.empty()) return Fail("Car needs at least one vehicle template");
  for (size_t i = 0; i < Car.size(); ++i)
    if (!Car[i]) return Fail("Car entry " + std::to_string(i) + " names no template");
  if (!Keys::For(vehicleType)) return Fail("vehicleType must be Car, Bus or Truck");
  return Ok();
}

int CarLoader::ChosenIndex() {
  const std::string key = Keys::IdKey(vehicleType);
  if (key.empty()) return 0;
  const int stored = world().store().GetInt(key);
  // With 5 templates, 0 to 4 are accepted; 7 or -1 gives 0. The stored value itself is left
  // unchanged.
  if (stored >= 0 && stored < static_cast<int>(Car.size())) return stored;
  Log::Warning("CarLoader '{}': {} is {} but there are {} vehicles; vehicle 0 is placed", gameObject().name(), key,
               stored, Car.size());
  return 0;
}

void CarLoader::OnStart() {
  if (Car.empty()) return;
  const int index = ChosenIndex();
  // The placement rule of the car levels: cars from index 2 on are let down from 4 units up.
  OffSet = vehicleType == VehicleType::Car && index >= 2 ? Vec3{0, 4, 0} : Vec3{0, 0, 0};
  // In range without another test: Car is not empty here, and ChosenIndex returns either a checked
  // index or 0.
  const TemplateRef& chosen = Car[static_cast<size_t>(index)];
  if (!chosen) return;
  // OffSet is added in world axes, so a tilted placement object still lets the vehicle down from
  // straight above.
  CurrentCar = world().Instantiate(*chosen.tmpl, transform().position() + OffSet, transform().rotation());
  LevelLoader* loader = transform().root()->gameObject().GetComponent<LevelLoader>();
  if (!loader) {
    // The vehicle is already placed by now, so a missing loader costs only the traffic.
    Log::Warning("CarLoader '{}': the root of its hierarchy has no LevelLoader; no traffic is started",
                 gameObject().name());
    return;
  }
  loader->ActiveTraffic(&CurrentCar->transform());
}

}  // namespace kerb
