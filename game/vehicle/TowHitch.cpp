// The hitch's force: equal and opposite at the two coupling points.
#include "game/vehicle/TowHitch.h"

#include "engine/physics/RigidBody.h"

namespace kerb {

KERB_REGISTER_COMPONENT(TowHitch)

void TowHitch::Reflect(ClassBuilder<TowHitch>& c) {
  c.Field("tractor", &TowHitch::tractor)
      .Field("anchor", &TowHitch::anchor)
      .Field("tractorAnchor", &TowHitch::tractorAnchor)
      .Field("spring", &TowHitch::spring)
      .Field("damper", &TowHitch::damper);
}

void TowHitch::OnStart() {
  body_ = GetComponent<RigidBody>();
  if (!body_) Log::Warning("TowHitch on '{}': the trailer has no RigidBody; nothing is towed", gameObject().name());
  if (!tractor) Log::Warning("TowHitch on '{}': no tractor is set; nothing is towed", gameObject().name());
}

Vec3 TowHitch::Gap() const {
  RigidBody* own = GetComponent<RigidBody>();
  RigidBody* other = tractor.get();
  if (!own || !other) return {};
  return other->transform().TransformPoint(tractorAnchor) - own->transform().TransformPoint(anchor);
}

void TowHitch::OnPhysicsStep() {
  RigidBody* own = body_.get();
  RigidBody* other = tractor.get();
  if (!own || !other || !own->isActiveAndEnabled() || !other->isActiveAndEnabled()) return;
  // The transforms hold the simulated poses after each step.
  Vec3 here = own->transform().TransformPoint(anchor);
  Vec3 there = other->transform().TransformPoint(tractorAnchor);
  Vec3 gapSpeed = other->GetPointVelocity(there) - own->GetPointVelocity(here);
  Vec3 force = (there - here) * spring + gapSpeed * damper;
  own->AddForceAtPosition(force, here);
  other->AddForceAtPosition(-force, there);
}

}  // namespace kerb
