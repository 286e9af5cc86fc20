// Obstacles that count hits.
#include "game/parking/CollisionItem.h"

#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

KERB_REGISTER_COMPONENT(CollisionItem)

void CollisionItem::Reflect(ClassBuilder<CollisionItem>& c) {
  c.Field("triggerManager", &CollisionItem::triggerManager).Field("CanCollid", &CollisionItem::CanCollid);
}

void CollisionItem::OnStart() { triggerManager = level::FindManager(world(), "CollisionItem"); }

void CollisionItem::OnContactBegin(const Contact& contact) {
  if (GameObject* other = level::ContactObject(contact)) Hit(*other);
}

void CollisionItem::Hit(const GameObject& other) {
  if (!other.CompareTag("Player") || CanCollid) return;
  ParkingManager* m = level::CountingManager(triggerManager);
  if (!m) return;
  level::CountHit(*m);
  CanCollid = true;
  StartRoutine(CanCollids());
  level::Write(m->CollistionCountText, std::to_string(m->CollisionCount));
  if (m->CollisionCount >= 4) {
    level::Show(m->FailedMenu, true);
    level::Show(m->Controller, false);
    level::FreezePlayer(world());
    m->Remove();
  }
}

Routine CollisionItem::CanCollids() {
  co_await Wait(kCooldownSeconds);
  CanCollid = false;
}

}  // namespace kerb
