// Switches on the level layout whose index the level panel stored, and fills the city with
// traffic once the player's vehicle is placed.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "game/state/VehicleType.h"

namespace kerb {

class LevelLoader : public Component {
  KERB_COMPONENT(LevelLoader)

 public:
  // Spawn requests ActiveTraffic makes before it gives up on reaching kTrafficCars.
  static constexpr int kMaxSpawnAttempts = 300;
  static constexpr int kTrafficCars = 30;

  VehicleType vehicleType = VehicleType::Car;
  std::vector<Ref<GameObject>> Levels;

  static void Reflect(ClassBuilder<LevelLoader>& c);

  // Called by the vehicle loader with the player's vehicle.
  void ActiveTraffic(Transform* Obj);

  // The layout switched on at start, -1 if none.
  int activeLevel() const { return activeLevel_; }
  int levelCount() const { return static_cast<int>(Levels.size()); }

  void OnStart() override;

 private:
  int activeLevel_ = -1;
};

}  // namespace kerb
