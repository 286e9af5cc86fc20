// The orbit camera: while its touch control is on, one finger turns it round the vehicle,
// two fingers pinch to zoom (and turn by the pointer axes), the wheel zooms; the elevation and
// the distance stay within their limits.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class CameraMove : public Component {
  KERB_COMPONENT(CameraMove)

 public:
  static constexpr float kLookupDelay = 0.3f;
  // Pixels of finger movement (or pointer axis units) to degrees, with xSpeed / ySpeed.
  static constexpr float kTurnScale = 0.02f;

  Ref<GameObject> target;  // found 0.3 s after start through the tag "Player"
  float distance = 1.5f;
  int cameraSpeed = 5;     // blend towards the wanted position; 1 or more places it exactly
  float xSpeed = 175.0f;
  float ySpeed = 75.0f;
  float pinchSpeed = 0;    // 0 turns pinch zoom off
  float lastDist = 0;
  float curDist = 0;
  int yMinLimit = 10;
  int yMaxLimit = 80;
  float minDistance = 0.5f;
  float maxDistance = 1.5f;
  float x = 0;             // heading, degrees; from the start orientation
  float y = 0;             // elevation, degrees; from the start orientation
  Touch touch;             // the last single-finger touch that moved
  bool canDrag = false;    // set through DragCamera.EnableDrag

  static void Reflect(ClassBuilder<CameraMove>& c);

  // Wraps once by 360 degrees either way, then clamps to min..max.
  static float ClampAngle(float angle, float min, float max);

  void OnStart() override;
  void OnLateFrame() override;

 private:
  Routine Begin();
};

}  // namespace kerb
