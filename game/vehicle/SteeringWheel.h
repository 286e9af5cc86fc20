// The on-screen steering wheel: turned by dragging around its centre, springs back to the
// middle when let go.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class RectTransform;
class UIImage;
struct PointerEventData;

class SteeringWheel : public Component {
  KERB_COMPONENT(SteeringWheel)
 public:
  Ref<UIImage> UI_Element;
  Ref<RectTransform> rectT;
  Vec2 centerPoint;
  float maximumSteeringAngle = 200;
  float wheelReleasedSpeed = 200;
  float wheelAngle = 0;
  float wheelPrevAngle = 0;
  bool wheelBeingHeld = false;

  static void Reflect(ClassBuilder<SteeringWheel>& c);

  float GetClampedValue() const { return maximumSteeringAngle != 0 ? wheelAngle / maximumSteeringAngle : 0.0f; }
  float GetAngle() const { return wheelAngle; }
  void PressEvent(PointerEventData& eventData);
  void DragEvent(PointerEventData& eventData);
  void ReleaseEvent(PointerEventData& eventData);
  // Unsigned angle between the screen's up and the pointer seen from the wheel's centre.
  float PointerAngle(Vec2 screen) const;

  // Takes the centre from where the widget is on the screen now, when that has changed (a
  // resize, full screen, a moved panel): a centre kept from the start reads a turn wrongly.
  void UpdateCenter();

  void OnStart() override;
  void OnFrame() override;

 private:
  Vec2 measuredCenter_;  // where the widget's middle was on the screen when last measured
};

}  // namespace kerb
