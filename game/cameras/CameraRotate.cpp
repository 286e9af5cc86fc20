// The orbit camera's start pose, input precedence (zoom drag, turn drag, idle turn) and blend.
#include "game/cameras/CameraRotate.h"

#include <algorithm>
#include <cmath>

namespace kerb {

// Keeps a wanted angle and distance apart from the current ones and closes part of the gap each
// frame. Init sets both from the transform, OnLateFrame lets input or the idle turn change the
// wanted values, Blend moves the rotation, and OrbitPosition derives the place from rotation and
// distance, so it has to come last.
KERB_REGISTER_COMPONENT(CameraRotate)

void CameraRotate::Reflect(ClassBuilder<CameraRotate>& c) {
  c.Field("targetObject", &CameraRotate::targetObject)
      .Field("targetOffset", &CameraRotate::targetOffset)
      .Field("averageDistance", &CameraRotate::averageDistance)
      .Field("maxDistance", &CameraRotate::maxDistance)
      .Field("minDistance", &CameraRotate::minDistance)
      .Field("xSpeed", &CameraRotate::xSpeed)
      .Field("ySpeed", &CameraRotate::ySpeed)
      .Field("yMinLimit", &CameraRotate::yMinLimit)
      .Field("yMaxLimit", &CameraRotate::yMaxLimit)
      .Field("zoomSpeed", &CameraRotate::zoomSpeed)
      .Field("zoomDampening", &CameraRotate::zoomDampening)
      .Field("rotateOnOff", &CameraRotate::rotateOnOff);
}

namespace {

// Unsigned angle between two directions, degrees.
float AngleBetween(Vec3 a, Vec3 b) {
  const float la = a.Length(), lb = b.Length();
  if (la <= 0 || lb <= 0) return 0;
  // Rounding can push the cosine just past 1, where acos gives NaN.
  const float cosine = Clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0f, 1.0f);
  return std::acos(cosine) * 57.29578f;
}

// Component-wise blend of two rotations, normalized; the shorter way round.
Quat NormalizedLerp(Quat a, Quat b, float t) {
  t = Clamp01(t);
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  // q and -q are the same rotation; flipping b when the dot product is negative avoids the long
  // way round.
  const float s = dot < 0 ? -1.0f : 1.0f;
  Quat q{a.x + (s * b.x - a.x) * t, a.y + (s * b.y - a.y) * t, a.z + (s * b.z - a.z) * t,
         a.w + (s * b.w - a.w) * t};
  return q.Normalized();
}

}  // namespace

float CameraRotate::ClampAngle(float angle, float min, float max) {
  if (angle < -360.0f) angle += 360.0f;
  if (angle > 360.0f) angle -= 360.0f;
  return Clamp(angle, min, max);
}

void CameraRotate::OnStart() { Init(); }

// Enabling the camera again resets the zoom to averageDistance and takes the angles from the
// transform.
void CameraRotate::OnEnabled() {
  // The first enabling comes before the start, which initialises anyway.
  if (started()) Init();
}

void CameraRotate::Init() {
  Transform& t = transform();
  if (!targetObject) {
    GameObject* made = world().CreateObject("Cam Target");
    // Placed straight ahead at the orbit distance, so with no offset the orbit passes through
    // where the camera already stands.
    made->transform().SetPosition(t.position() + t.forward() * averageDistance);
    targetObject = made;
  }
  currentDistance = averageDistance;
  desiredDistance = averageDistance;
  position = t.position();
  rotation = t.rotation();
  currentRotation = rotation;
  desiredRotation = rotation;
  xDeg = AngleBetween(Vec3::Right(), t.right());
  yDeg = AngleBetween(Vec3::Up(), t.up());
  // Needs rotation and currentDistance set above. The transform itself is first moved in
  // OnLateFrame.
  position = OrbitPosition();
}

Vec3 CameraRotate::OrbitPosition() const {
  const Vec3 target = targetObject ? targetObject->transform().position() : Vec3{};
  return target - (rotation * Vec3::Forward() * currentDistance + targetOffset);
}

void CameraRotate::Blend(float fraction) {
  // The limited value is stored back, so dragging past a limit builds up nothing that must be
  // dragged back.
  yDeg = ClampAngle(yDeg, static_cast<float>(yMinLimit), static_cast<float>(yMaxLimit));
  desiredRotation = Quat::Euler(yDeg, xDeg, 0);
  currentRotation = transform().rotation();
  rotation = NormalizedLerp(currentRotation, desiredRotation, fraction);
  transform().SetRotation(rotation);
}

void CameraRotate::OnLateFrame() {
  const InputState& in = world().input();
  const bool primary = in.GetMouseButton(0) || in.touchCount() > 0;
  if (in.GetMouseButton(2) && in.GetKey("LeftAlt") && in.GetKey("LeftControl")) {
    // An axis value of 1 at distance 5 with zoomSpeed 40 changes it by 5 * -0.1 = -0.5. This
    // branch neither blends the rotation nor touches the idle timer.
    desiredDistance += std::fabs(desiredDistance) * (in.GetAxis("Mouse Y") * -kStep * zoomSpeed * 0.125f);
  } else if (primary) {
    xDeg += in.GetAxis("Mouse X") * xSpeed * kStep;
    yDeg -= in.GetAxis("Mouse Y") * ySpeed * kStep;
    // By default 5 * 0.02 = 0.1 of the remaining turn per frame; the idle branch uses twice that.
    Blend(zoomDampening * kStep);
    idleTimer = 0;
    idleSmooth = 0;
  } else {
    idleTimer += kStep;
    // At 0.02 a frame the default of 1 is passed after about 50 frames.
    if (idleTimer > rotateOnOff && rotateOnOff > 0) {
      // The added kStep lets the value leave 0. It then grows faster and faster up to 1, where
      // xSpeed 200 turns 0.2 degrees a frame.
      idleSmooth = Clamp01(idleSmooth + (idleSmooth + kStep) * 0.005f);
      xDeg += idleSmooth * xSpeed * 0.001f;
    }
    Blend(zoomDampening * kStep * 2);
  }
  // Scaling by the distance makes zoom steps finer close up: a wheel value of 0.1 at distance 5
  // moves 0.4, at distance 1 only 0.08.
  desiredDistance -= in.GetAxis("Mouse ScrollWheel") * kStep * zoomSpeed * std::fabs(desiredDistance);
  desiredDistance = Clamp(desiredDistance, minDistance, maxDistance);
  // Going from 5 towards 10 by a tenth of the gap, the first frame reaches 5.5.
  currentDistance += (desiredDistance - currentDistance) * Clamp01(zoomDampening * kStep);
  position = OrbitPosition();
  transform().SetPosition(position);
}

}  // namespace kerb
