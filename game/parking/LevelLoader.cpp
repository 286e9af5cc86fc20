// The level loader.
#include "game/parking/LevelLoader.h"

#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb {

KERB_REGISTER_COMPONENT(LevelLoader)

void LevelLoader::Reflect(ClassBuilder<LevelLoader>& c) {
  c.Field("vehicleType", &LevelLoader::vehicleType).Field("Levels", &LevelLoader::Levels);
}

void LevelLoader::OnStart() {
  const std::string key = Keys::LevelIdKey(vehicleType);
  if (key.empty()) {
    Log::Warning("LevelLoader '{}': vehicle type {} has no level key; no layout is switched on",
                 gameObject().name(), static_cast<int>(vehicleType));
    return;
  }
  if (Levels.empty()) {
    Log::Warning("LevelLoader '{}': no level layouts are set", gameObject().name());
    return;
  }
  const int stored = world().store().GetInt(key);
  int index = stored;
  if (index < 0) {
    index = 0;
  } else if (index >= levelCount()) {
    index = levelCount() - 1;
    Log::Warning("LevelLoader '{}': {} is {} but there are {} layouts; layout {} is used",
                 gameObject().name(), key, stored, levelCount(), index);
  }
  GameObject* layout = Levels[static_cast<size_t>(index)].get();
  if (!layout) {
    Log::Warning("LevelLoader '{}': layout {} is not set", gameObject().name(), index);
    return;
  }
  layout->SetActive(true);
  activeLevel_ = index;
}

void LevelLoader::ActiveTraffic(Transform* Obj) {
  TrafficLaneManager* traffic = TrafficLaneManager::Instance;
  if (!traffic) {
    // The bus and truck yards have no city: their vehicle loader hands the vehicle over all the same.
    Log::Info("LevelLoader '{}': no traffic manager is present; the level runs without traffic",
              gameObject().name());
    return;
  }
  if (!Obj) {
    Log::Warning("LevelLoader '{}': ActiveTraffic was given no vehicle; no traffic is started", gameObject().name());
    return;
  }
  traffic->SetActiveMap(0);
  traffic->AddMonitoredTransform(&Obj->gameObject());
  // Bounded: a map with too few free lanes away from the player would never reach the count.
  traffic->SpawnTrafficUntil(kTrafficCars, kMaxSpawnAttempts);
}

}  // namespace kerb
