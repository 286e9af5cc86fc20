// Front and back volumes of the parking place.
#include "game/parking/TriggerFrontBack.h"

#include "engine/physics/Collider.h"
#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

// Turns the physics callbacks into one of two flags on the parking manager, tFront or tBack,
// picked by this volume's type together with the other object's tag. Nothing happens while the
// manager is not live.
KERB_REGISTER_COMPONENT(TriggerFrontBack)

void TriggerFrontBack::Reflect(ClassBuilder<TriggerFrontBack>& c) {
  c.Field("manager", &TriggerFrontBack::manager).Field("triggerType", &TriggerFrontBack::triggerType);
}

void TriggerFrontBack::Set(const GameObject& other, bool inside) {
  ParkingManager* m = level::Live(manager);
  if (!m) return;
  if (triggerType == TriggerType::Front) {
    // A tail in the front volume changes nothing.
    if (other.CompareTag("Front")) m->tFront = inside;
  } else if (other.CompareTag("Back")) {
    m->tBack = inside;
  }
}

void TriggerFrontBack::OnTriggerEnter(Collider& other) { Enter(other.gameObject()); }
void TriggerFrontBack::OnTriggerExit(Collider& other) { Leave(other.gameObject()); }

}  // namespace kerb
