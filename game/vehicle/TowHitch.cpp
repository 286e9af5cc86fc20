// The hitch's force: equal and opposite at the two coupling points.
#include "game/vehicle/TowHitch.h"

#include <algorithm>
#include <cmath>

#include "engine/geometry/Bounds.h"
#include "engine/physics/Collider.h"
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

namespace {

// The smallest mass the body shows at a world point, over pushes along its three axes: the
// inertia is that of a uniform box round its colliders, taken about the box's middle, which
// never exceeds the inertia about the centre of mass (so the estimate errs low, on the safe
// side).
float EffectiveMassAt(const RigidBody& body, Vec3 worldPoint) {
  float m = body.mass;
  if (!(m > 0)) return 0;
  const Transform& t = body.transform();
  bool any = false;
  Bounds local;
  for (Collider* c : body.gameObject().GetComponentsInChildren<Collider>()) {
    if (c->isTrigger || c->attachedRigidbody() != &body) continue;
    Vec3 corners[8];
    c->bounds().Corners(corners);
    for (Vec3 p : corners) {
      Vec3 q = t.InverseTransformPoint(p);
      if (!any) local = Bounds(q, Vec3{});
      local.Encapsulate(q);
      any = true;
    }
  }
  Vec3 s = any ? local.size() : Vec3{1, 1, 1};
  const float floorInertia = m * 0.01f;
  const float inertia[3] = {std::max(m * (s.y * s.y + s.z * s.z) / 12, floorInertia),
                            std::max(m * (s.x * s.x + s.z * s.z) / 12, floorInertia),
                            std::max(m * (s.x * s.x + s.y * s.y) / 12, floorInertia)};
  Vec3 r = t.InverseTransformDirection(worldPoint - body.worldCenterOfMass());
  float least = m;
  for (Vec3 n : {Vec3::Right(), Vec3::Up(), Vec3::Forward()}) {
    Vec3 a = Cross(r, n);
    float inverse = 1 / m + a.x * a.x / inertia[0] + a.y * a.y / inertia[1] + a.z * a.z / inertia[2];
    least = std::min(least, 1 / inverse);
  }
  return least;
}

}  // namespace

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

void TowHitch::Tune(RigidBody& own, RigidBody& other) {
  tuned_ = true;
  float a = EffectiveMassAt(own, own.transform().TransformPoint(anchor));
  float b = EffectiveMassAt(other, other.transform().TransformPoint(tractorAnchor));
  float reduced = (a > 0 && b > 0) ? a * b / (a + b) : std::max(a, b);
  float h = world().time().fixedDeltaTime();
  // The force is worked out once per step and held over it, so the explicit spring-damper
  // is stable while k h^2 / m + 2 c h / m < 4; these limits keep the sum at 2.
  float springLimit = 0.5f * reduced / (h * h);
  float damperLimit = 0.75f * reduced / h;
  springInUse_ = std::clamp(spring, 0.0f, springLimit);
  damperInUse_ = std::clamp(damper, 0.0f, damperLimit);
  if (springInUse_ < spring || damperInUse_ < damper)
    Log::Info("TowHitch on '{}': spring {} and damper {} softened to {} and {} to stay steady at the {} s step",
              gameObject().name(), spring, damper, springInUse_, damperInUse_, h);
}

void TowHitch::OnPhysicsStep() {
  RigidBody* own = body_.get();
  RigidBody* other = tractor.get();
  if (!own || !other || !own->isActiveAndEnabled() || !other->isActiveAndEnabled()) return;
  if (!tuned_) Tune(*own, *other);
  // The transforms hold the simulated poses after each step.
  Vec3 here = own->transform().TransformPoint(anchor);
  Vec3 there = other->transform().TransformPoint(tractorAnchor);
  Vec3 gapSpeed = other->GetPointVelocity(there) - own->GetPointVelocity(here);
  Vec3 force = (there - here) * springInUse_ + gapSpeed * damperInUse_;
  own->AddForceAtPosition(force, here);
  other->AddForceAtPosition(-force, there);
}

}  // namespace kerb
