// One per wheel: leaves a mark object (and a road effect on road surfaces) while the wheel
// slides sideways, with hysteresis so one slide makes one mark.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class WheelCollider;

class SkidMarks : public Component {
  KERB_COMPONENT(SkidMarks)
 public:
  Ref<WheelCollider> CorrespondingCollider;
  TemplateRef skidMarkPrefab;
  float onSlip = 0.07f;
  float offSlip = 0.01f;
  bool debug = false;
  bool skiding = false;
  Ref<GameObject> skid;
  Ref<GameObject> road;
  TemplateRef roadFX;

  static void Reflect(ClassBuilder<SkidMarks>& c);

  // One frame's step for a measured sideways slip and the collider the wheel touches.
  void Track(float sidewaysSlip, const GameObject* ground);
  void OnFrame() override;
};

}  // namespace kerb
