// The orbit camera.
#include "game/cameras/CameraMove.h"

#include "engine/graphics/Camera.h"
#include "engine/physics/RigidBody.h"

namespace kerb {

// Turns touch and wheel input into a heading, an elevation and a distance, and places the camera
// on that orbit round the target. Begin takes the first angles from the scene and looks up the
// player a little later; OnLateFrame then updates the three values, limits the elevation and moves
// the camera.
KERB_REGISTER_COMPONENT(CameraMove)

void CameraMove::Reflect(ClassBuilder<CameraMove>& c) {
  c.Field("target", &CameraMove::target)
      .Field("distance", &CameraMove::distance)
      .Field("cameraSpeed", &CameraMove::cameraSpeed)
      .Field("xSpeed", &CameraMove::xSpeed)
      .Field("ySpeed", &CameraMove::ySpeed)
      .Field("pinchSpeed", &CameraMove::pinchSpeed)
      .Field("lastDist", &CameraMove::lastDist)
      .Field("curDist", &CameraMove::curDist)
      .Field("yMinLimit", &CameraMove::yMinLimit)
      .Field("yMaxLimit", &CameraMove::yMaxLimit)
      .Field("minDistance", &CameraMove::minDistance)
      .Field("maxDistance", &CameraMove::maxDistance)
      .Field("x", &CameraMove::x)
      .Field("y", &CameraMove::y)
      .Field("canDrag", &CameraMove::canDrag);
}

float CameraMove::ClampAngle(float angle, float min, float max) {
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return Clamp(angle, min, max);
}

void CameraMove::OnStart() { StartRoutine(Begin()); }

Routine CameraMove::Begin() {
  const Vec3 angles = transform().eulerAngles();
  // x is the turn about the vertical axis and y the tilt, so the Euler components cross over here
  // and cross back in Euler(y, x, 0).
  x = angles.y;
  y = angles.x;
  // Keeps physics from turning the camera; the constraints already set remain.
  if (RigidBody* body = GetComponent<RigidBody>())
    body->constraints = body->constraints | RigidbodyConstraints::FreezeRotation;
  co_await Wait(kLookupDelay);
  // If no object has the tag, a target set in the scene stays.
  if (GameObject* player = world().FindWithTag("Player")) target = player;
}

void CameraMove::OnLateFrame() {
  GameObject* vehicle = target.get();
  // With canDrag off the camera does not follow the vehicle either.
  if (!canDrag || !vehicle || !GetComponent<Camera>()) return;
  const InputState& input = world().input();
  const std::vector<Touch>& touches = input.touches();

  distance = Clamp(distance + input.GetAxis("Mouse ScrollWheel") * distance, minDistance, maxDistance);

  if (touches.size() == 1 && touches[0].phase == TouchPhase::Moved) {
    touch = touches[0];
    // A 10 pixel move at xSpeed 175 turns 10 * 175 * 0.02 = 35 degrees.
    x += touch.deltaPosition.x * xSpeed * kTurnScale;
    y -= touch.deltaPosition.y * ySpeed * kTurnScale;
  }

  if (touches.size() >= 2 &&
      (touches[0].phase == TouchPhase::Moved || touches[1].phase == TouchPhase::Moved)) {
    curDist = (touches[0].position - touches[1].position).Length();
    // Two fingers sliding the same way by the same amount give 0, so they do not zoom.
    const float moved = (touches[0].deltaPosition - touches[1].deltaPosition).Length();
    // Spreading the fingers moves away, closing them comes nearer; the next frame's wheel
    // step brings the distance back within its limits.
    distance += (curDist > lastDist ? 1.0f : -1.0f) * moved * pinchSpeed / 10.0f;
    lastDist = curDist;
  }

  if (touches.size() == 2) {
    x += input.GetAxis("Mouse X") * xSpeed * kTurnScale;
    y -= input.GetAxis("Mouse Y") * ySpeed * kTurnScale;
  }

  y = ClampAngle(y, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));

  const Quat rotation = Quat::Euler(y, x, 0);
  const Vec3 wanted = vehicle->transform().position() + rotation * Vec3{0, 0, -distance};
  Transform& cam = transform();
  // Only the position is blended; the rotation takes effect at once.
  cam.SetPosition(LerpVec(cam.position(), wanted, static_cast<float>(cameraSpeed)));
  cam.SetRotation(rotation);
}

}  // namespace kerb
