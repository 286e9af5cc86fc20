// Trailer wheels and centre of mass.
#include "game/vehicle/Trailer.h"

#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

namespace kerb {

// Sets up the trailer's body once at start, then on each frame moves the wheel models to their
// colliders and sets the wheels' motor torque.
KERB_REGISTER_COMPONENT(Trailer)

void Trailer::Reflect(ClassBuilder<Trailer>& c) {
  c.Field("Wheel_Colliders", &Trailer::Wheel_Colliders)
      .Field("Wheel_Transforms", &Trailer::Wheel_Transforms)
      .Field("centerOfMass", &Trailer::centerOfMass);
}

void Trailer::OnStart() {
  // The body comes from the first wheel, so without that wheel centerOfMass is not applied.
  if (!Wheel_Colliders.empty() && Wheel_Colliders[0])
    if (RigidBody* b = Wheel_Colliders[0]->attachedRigidbody()) b->SetCenterOfMass(centerOfMass);
  rigid = GetComponent<RigidBody>();
  if (rigid) rigid->interpolation = RigidbodyInterpolation::Interpolate;
}

void Trailer::OnFrame() {
  // Models pair with colliders by index; colliders beyond the shorter list still get torque below.
  for (size_t i = 0; i < Wheel_Colliders.size() && i < Wheel_Transforms.size(); ++i) {
    WheelCollider* w = Wheel_Colliders[i].get();
    GameObject* model = Wheel_Transforms[i].get();
    if (!w || !model) continue;
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    model->transform().SetPositionAndRotation(p, q);
  }
  // A wheel off the ground gets zero, so it is not spun up in the air.
  for (auto& ref : Wheel_Colliders)
    if (WheelCollider* w = ref.get()) w->motorTorque = w->isGrounded() ? 0.3f : 0.0f;
}

}  // namespace kerb
