// Starting the city traffic when a level starts.
#include "game/parking/LevelTrafficStart.h"

#include "game/parking/LevelLoader.h"

namespace kerb {

// Acts once, at start: a LevelLoader on the same object is preferred to one found elsewhere in the
// scene, and without either it logs a warning and returns.
KERB_REGISTER_COMPONENT(LevelTrafficStart)

void LevelTrafficStart::OnStart() {
  LevelLoader* loader = gameObject().GetComponent<LevelLoader>();
  if (!loader) loader = world().FindComponent<LevelLoader>();
  if (!loader) {
    Log::Warning("LevelTrafficStart '{}': the scene has no LevelLoader; no traffic is started", gameObject().name());
    return;
  }
  GameObject* player = world().FindWithTag("Player");
  loader->ActiveTraffic(player ? &player->transform() : &transform());
}

}  // namespace kerb
