// Corner volumes of the parking place.
#include "game/parking/ParkingTrigger.h"

#include "engine/physics/Collider.h"
#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

// Turns trigger contacts into one of the manager's corner flags. The hooks pass the collider's
// object to Stay or Leave, which filter it by tag and write through the pointer that Flag returns.
// ParkingManager reads the result through InPlace.
KERB_REGISTER_COMPONENT(ParkingTrigger)

void ParkingTrigger::Reflect(ClassBuilder<ParkingTrigger>& c) {
  c.Field("tNum", &ParkingTrigger::tNum).Field("tManager", &ParkingTrigger::tManager);
}

namespace {
bool CountsForCorner(const GameObject& o) { return o.CompareTag("Player") || o.CompareTag("Trailer"); }
}  // namespace

bool* ParkingTrigger::Flag() const {
  // Looked up on every call, so no pointer into a removed manager is kept; null tells Stay and
  // Leave to write nothing.
  ParkingManager* m = level::Live(tManager);
  if (!m) return nullptr;
  switch (tNum) {
    case 1: return &m->t0;
    case 2: return &m->t1;
    case 3: return &m->t2;
    case 4: return &m->t3;
    default: return nullptr;
  }
}

void ParkingTrigger::Stay(const GameObject& other) {
  if (!CountsForCorner(other)) return;
  if (bool* flag = Flag()) *flag = true;
}

void ParkingTrigger::Leave(const GameObject& other) {
  if (!CountsForCorner(other)) return;
  if (bool* flag = Flag()) *flag = false;
}

void ParkingTrigger::OnTriggerStay(Collider& other) { Stay(other.gameObject()); }
void ParkingTrigger::OnTriggerExit(Collider& other) { Leave(other.gameObject()); }

}  // namespace kerb
