// The guidance arrow's carrier.
#include "game/parking/HelperFollow.h"

namespace kerb {

KERB_REGISTER_COMPONENT(HelperFollow)

void HelperFollow::Reflect(ClassBuilder<HelperFollow>& c) { c.Field("height", &HelperFollow::height); }

// Found before the driver controls hide the arrow at start (they show it again on request):
// tag searches see active objects only.
void HelperFollow::OnStart() { arrow_ = world().FindWithTag("Helper"); }

void HelperFollow::OnLateFrame() {
  if (!arrow_) arrow_ = world().FindWithTag("Helper");
  if (!vehicle_) vehicle_ = world().FindWithTag("Player");
  if (!arrow_ || !vehicle_) return;
  arrow_->transform().SetPosition(vehicle_->transform().position() + Vec3{0, height, 0});
}

}  // namespace kerb
