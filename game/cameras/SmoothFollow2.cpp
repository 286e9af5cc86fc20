// The fixed-offset follower.
#include "game/cameras/SmoothFollow2.h"

namespace kerb {

// Eases the camera towards a point fixed in the target's frame, then turns it to face the target.
// OnStart replaces target only if a "Player" object exists, so a target set in the scene otherwise
// stays. OnLateFrame moves before it aims, so the view direction is taken from the new position.
KERB_REGISTER_COMPONENT(SmoothFollow2)

void SmoothFollow2::Reflect(ClassBuilder<SmoothFollow2>& c) {
  c.Field("target", &SmoothFollow2::target)
      .Field("distance", &SmoothFollow2::distance)
      .Field("height", &SmoothFollow2::height)
      .Field("damping", &SmoothFollow2::damping)
      .Field("smoothRotation", &SmoothFollow2::smoothRotation)
      .Field("followBehind", &SmoothFollow2::followBehind)
      .Field("rotationDamping", &SmoothFollow2::rotationDamping);
}

void SmoothFollow2::OnStart() {
  if (GameObject* player = world().FindWithTag("Player")) target = player;
}

Vec3 SmoothFollow2::WantedPosition() const {
  const GameObject* vehicle = target.get();
  if (!vehicle) return transform().position();
  // With the default distance of 3 the local forward offset is -3, or +3 when followBehind is off.
  const float along = followBehind ? -distance : distance;
  return vehicle->transform().TransformPoint({0, height, along});
}

void SmoothFollow2::OnLateFrame() {
  GameObject* vehicle = target.get();
  if (!vehicle) return;
  const float dt = world().time().deltaTime();
  const Transform& car = vehicle->transform();
  Transform& cam = transform();

  // The factor is the share of the remaining way covered this frame: 0.02 s at damping 5 gives
  // 0.1.
  cam.SetPosition(LerpVec(cam.position(), WantedPosition(), dt * damping));

  const Vec3 toVehicle = car.position() - cam.position();
  if (toVehicle.SqrLength() < 1e-10f) return;  // no direction to look along
  if (smoothRotation) {
    // Using the vehicle's own up direction makes the camera roll with it.
    const Quat wanted = Quat::LookRotation(toVehicle, car.up());
    cam.SetRotation(Quat::Slerp(cam.rotation(), wanted, dt * rotationDamping));
  } else {
    cam.LookAt(car.position(), car.up());
  }
}

}  // namespace kerb
