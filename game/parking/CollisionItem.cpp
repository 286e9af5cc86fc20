// Obstacles that count hits.
#include "game/parking/CollisionItem.h"

#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

// Adds the obstacle's own ending to the shared hit rule: the failing hit hides the manager's
// Controller and freezes the player.
KERB_REGISTER_COMPONENT(CollisionItem)

void CollisionItem::Reflect(ClassBuilder<CollisionItem>& c) { ReflectCounter(c); }

void CollisionItem::OnLevelFailed(ParkingManager& m) {
  level::Show(m.Controller, false);
  level::FreezePlayer(world());
}

}  // namespace kerb
