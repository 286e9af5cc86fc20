// Skid marks: start a mark above the on-slip, drop it below the off-slip.
#include "game/vehicle/SkidMarks.h"

#include <cmath>

#include "engine/core/Template.h"
#include "engine/physics/Collider.h"
#include "engine/physics/WheelCollider.h"

namespace kerb {

KERB_REGISTER_COMPONENT(SkidMarks)

void SkidMarks::Reflect(ClassBuilder<SkidMarks>& c) {
  c.Field("CorrespondingCollider", &SkidMarks::CorrespondingCollider)
      .Field("skidMarkPrefab", &SkidMarks::skidMarkPrefab)
      .Field("onSlip", &SkidMarks::onSlip)
      .Field("offSlip", &SkidMarks::offSlip)
      .Field("debug", &SkidMarks::debug)
      .Field("roadFX", &SkidMarks::roadFX);
}

void SkidMarks::OnFrame() {
  WheelCollider* wheel = CorrespondingCollider.get();
  if (!wheel) return;
  WheelHit hit;
  // In the air there is no contact: no slip, and no touched collider.
  bool grounded = wheel->GetGroundHit(hit);
  const GameObject* ground = grounded && hit.collider ? &hit.collider->gameObject() : nullptr;
  Track(grounded ? hit.sidewaysSlip : 0.0f, ground);
}

void SkidMarks::Track(float sidewaysSlip, const GameObject* ground) {
  float s = std::fabs(sidewaysSlip);
  if (debug) Log::Info("{}", sidewaysSlip);
  Transform& here = transform();
  if (s > onSlip) {
    if (skiding) {
      if (skid) {
        skid->transform().SetParent(nullptr);
        skid->transform().SetPosition(here.position());
      }
      if (road) {
        road->transform().SetParent(nullptr);
        road->transform().SetPosition(here.position());
      }
    } else {
      if (!skidMarkPrefab) return;  // nothing to lay: the step ends silently
      skid = world().Instantiate(*skidMarkPrefab.tmpl, here.position(), here.rotation(), &gameObject());
      if (skid) skid->SetName("skid");
      road = nullptr;
      if (ground && ground->CompareTag("Road") && roadFX)
        road = world().Instantiate(*roadFX.tmpl, here.position(), here.rotation(), &gameObject());
      skiding = true;
    }
  } else if (s <= offSlip && skiding) {
    skiding = false;
  }
}

}  // namespace kerb
