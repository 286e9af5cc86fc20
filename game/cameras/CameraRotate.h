// The garage's orbit camera: a drag turns the view round the vehicle on show, the wheel (or an
// Alt+Control middle-button drag) zooms, and after a short idle spell it turns by itself,
// easing in. It steps by 0.02 s worth per frame, so its speeds follow the frame rate.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class CameraRotate : public Component {
  KERB_COMPONENT(CameraRotate)

 public:
  // The fixed step of every frame, in seconds' worth.
  static constexpr float kStep = 0.02f;

  Ref<GameObject> targetObject;  // created as "Cam Target" when missing
  Vec3 targetOffset{0, 0, 0};
  float averageDistance = 5.0f;
  float maxDistance = 20.0f;
  float minDistance = 0.6f;
  float xSpeed = 200.0f;
  float ySpeed = 200.0f;
  int yMinLimit = -80;
  int yMaxLimit = 80;
  int zoomSpeed = 40;
  float zoomDampening = 5.0f;
  float rotateOnOff = 1.0f;  // idle time before the automatic turn; 0 or below: never

  // Run-time state.
  float xDeg = 0;
  float yDeg = 0;
  float currentDistance = 0;
  float desiredDistance = 0;
  Quat currentRotation;
  Quat desiredRotation;
  Quat rotation;
  Vec3 position;
  float idleTimer = 0;
  float idleSmooth = 0;

  static void Reflect(ClassBuilder<CameraRotate>& c);

  // Wraps once by 360 degrees either way, then clamps to min..max.
  static float ClampAngle(float angle, float min, float max);

  void Init();

  void OnStart() override;
  void OnEnabled() override;
  void OnLateFrame() override;

 private:
  void Blend(float fraction);
  Vec3 OrbitPosition() const;
};

}  // namespace kerb
