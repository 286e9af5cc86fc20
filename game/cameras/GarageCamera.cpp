// Viewpoint stepping and the straight-line glide between viewpoints.
#include "game/cameras/GarageCamera.h"

#include <cmath>

namespace kerb {

// Aims the camera at target every frame while its position is moved by separate routines. The
// public operations pick an index, keep it in targetPosition and hand it to GlideTo, which starts
// MoveResource towards that entry of camPosition. The routine then advances once per frame by
// itself, so these calls return before the camera has arrived.
KERB_REGISTER_COMPONENT(GarageCamera)

void GarageCamera::Reflect(ClassBuilder<GarageCamera>& c) {
  c.Field("target", &GarageCamera::target)
      .Field("camPosition", &GarageCamera::camPosition)
      .Field("cameraMoveSpeed", &GarageCamera::cameraMoveSpeed)
      .Field("targetPosition", &GarageCamera::targetPosition)
      .Operation("NextTarget", &GarageCamera::NextTarget)
      .Operation("DeActivateTarget", &GarageCamera::DeActivateTarget)
      .Operation("GoTarget", &GarageCamera::GoTarget)
      .Operation("SetTarget", &GarageCamera::SetTarget);
}

Result<void> GarageCamera::CheckSettings() const {
  if (camPosition.empty()) return Fail("camPosition needs at least one viewpoint");
  // Written as a negated comparison so that NaN is refused along with zero and negative speeds;
  // isfinite then refuses infinity.
  if (!(cameraMoveSpeed > 0) || !std::isfinite(cameraMoveSpeed))
    return Fail("cameraMoveSpeed must be above 0 (a glide lasts 1 / cameraMoveSpeed seconds)");
  if (targetPosition < 0 || targetPosition >= static_cast<int>(camPosition.size()))
    return Fail("targetPosition must name one of the " + std::to_string(camPosition.size()) + " viewpoints");
  return Ok();
}

void GarageCamera::OnStart() {
  StartRoutine([]() -> Routine { co_await EndOfFrame(); }());
}

void GarageCamera::OnFrame() {
  // Without a target the frame ends here, so the "N" key does nothing either; the operations still
  // glide.
  if (!target) return;
  transform().LookAt(target->transform().position());
  if (world().input().GetKeyDown("N")) NextTarget();
}

void GarageCamera::GlideTo(int index) {
  // Covers DeActivateTarget, which passes 0 without looking at the list: with no viewpoints even 0
  // is out of range.
  if (index < 0 || index >= static_cast<int>(camPosition.size())) return;
  StartRoutine(MoveResource(&gameObject(), camPosition[static_cast<size_t>(index)], cameraMoveSpeed));
}

void GarageCamera::NextTarget() {
  const int count = static_cast<int>(camPosition.size());
  if (count == 0) return;
  // With 3 viewpoints the index runs 0, 1, 2, 0. A value outside the list, such as -1 or 7, also
  // restarts at 0.
  targetPosition = targetPosition < count - 1 && targetPosition >= 0 ? targetPosition + 1 : 0;
  GlideTo(targetPosition);
}

void GarageCamera::DeActivateTarget() {
  // Only viewpoint 1 is left this way; from any other one the camera keeps its place.
  if (targetPosition != 1) return;
  targetPosition = 0;
  GlideTo(0);
}

void GarageCamera::GoTarget(int number) {
  if (number < 0 || number >= static_cast<int>(camPosition.size())) {
    Log::Warning("GarageCamera '{}': viewpoint {} does not exist ({} viewpoints); the camera stays",
                 gameObject().name(), number, camPosition.size());
    return;
  }
  targetPosition = number;
  GlideTo(targetPosition);
}

void GarageCamera::SetTarget(GameObject* transform_t) { target = transform_t; }

Routine GarageCamera::MoveResource(GameObject* resourceTransform, Vec3 endPosition, float speed) {
  // Held as a Ref because the object may go away while the routine waits between frames; the loop
  // tests it again before each move.
  Ref<GameObject> moved = resourceTransform;
  if (!moved) co_return;
  if (!(speed > 0)) {
    // A speed the scene check refuses, set from code: jump rather than never arrive.
    moved->transform().SetPosition(endPosition);
    co_return;
  }
  const Vec3 start = moved->transform().position();
  float t = 0;
  while (t < 1.0f) {
    // At speed 2 and frames of 0.25 s, t becomes 0.5 and then 1, so the glide arrives on its
    // second step.
    t += static_cast<float>(world().time().deltaTime()) * speed;
    if (!moved) co_return;
    // The last step uses endPosition itself, so a long frame that takes t to 1.3 cannot carry the
    // camera past the viewpoint.
    moved->transform().SetPosition(t >= 1.0f ? endPosition : start + (endPosition - start) * t);
    co_await NextFrame();
  }
}

}  // namespace kerb
