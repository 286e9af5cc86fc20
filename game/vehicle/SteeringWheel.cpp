// Steering-wheel widget: pointer handlers, centre on the screen, spring-back.
#include "game/vehicle/SteeringWheel.h"

#include <cmath>

#include "engine/ui/EventTrigger.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/UIImage.h"

namespace kerb {

// Turns pointer drags on a UI element into wheelAngle, kept within plus or minus
// maximumSteeringAngle. OnStart hooks press, drag and release to the element's EventTrigger; a
// press records the pointer's angle about the wheel's centre, and each drag applies the change
// since the previous one. OnFrame unwinds the angle to zero while the wheel is not held and
// rotates the picture to match.
KERB_REGISTER_COMPONENT(SteeringWheel)

void SteeringWheel::Reflect(ClassBuilder<SteeringWheel>& c) {
  c.Field("UI_Element", &SteeringWheel::UI_Element)
      .Field("maximumSteeringAngle", &SteeringWheel::maximumSteeringAngle)
      .Field("wheelReleasedSpeed", &SteeringWheel::wheelReleasedSpeed);
}

void SteeringWheel::OnStart() {
  if (!UI_Element) {
    Log::Warning("SteeringWheel on '{}': no UI_Element set", gameObject().name());
    return;
  }
  GameObject& widget = UI_Element->gameObject();
  rectT = &RectTransform::Of(widget);
  auto* trigger = widget.GetComponent<EventTrigger>();
  if (!trigger) trigger = widget.AddComponent<EventTrigger>();
  Ref<SteeringWheel> self(this);
  trigger->AddListener(EventTriggerType::PointerDown, [self](PointerEventData& e) { if (self) self->PressEvent(e); });
  trigger->AddListener(EventTriggerType::Drag, [self](PointerEventData& e) { if (self) self->DragEvent(e); });
  trigger->AddListener(EventTriggerType::PointerUp, [self](PointerEventData& e) { if (self) self->ReleaseEvent(e); });
  auto corners = rectT->GetWorldCorners();
  Vec2 bottomLeft = RectTransformUtility::WorldToScreenPoint(nullptr, corners[0]);
  Vec2 topRight = RectTransformUtility::WorldToScreenPoint(nullptr, corners[2]);
  centerPoint = measuredCenter_ = (bottomLeft + topRight) * 0.5f;
}

void SteeringWheel::UpdateCenter() {
  if (!rectT) return;
  auto corners = rectT->GetWorldCorners();
  Vec2 bottomLeft = RectTransformUtility::WorldToScreenPoint(nullptr, corners[0]);
  Vec2 topRight = RectTransformUtility::WorldToScreenPoint(nullptr, corners[2]);
  // The picture turns about its middle, which moves the corners but not the middle (up to
  // rounding): only a real move of the widget counts.
  Vec2 middle = (bottomLeft + topRight) * 0.5f;
  if ((middle - measuredCenter_).Length() < 0.5f) return;
  centerPoint = measuredCenter_ = middle;
}

float SteeringWheel::PointerAngle(Vec2 p) const {
  Vec2 d = p - centerPoint;
  return Angle(Vec3{0, 1, 0}, Vec3{d.x, d.y, 0});
}

void SteeringWheel::PressEvent(PointerEventData& e) {
  UpdateCenter();
  wheelBeingHeld = true;
  wheelPrevAngle = PointerAngle(e.position);
}

void SteeringWheel::DragEvent(PointerEventData& e) {
  UpdateCenter();
  Vec2 p = e.position;
  float a = PointerAngle(p);
  // Close to the centre a tiny move swings the angle widely, so within 20 units no turn is
  // counted. wheelPrevAngle is still updated below, so leaving this zone adds no jump.
  if ((p - centerPoint).Length() > 20.0f) {
    // The angle from straight up carries no sign, so the side supplies it: clockwise from 30 to 50
    // on the right adds 20, and from 50 to 30 on the left also adds 20.
    if (p.x > centerPoint.x)
      wheelAngle += a - wheelPrevAngle;
    else
      wheelAngle -= a - wheelPrevAngle;
  }
  wheelAngle = Clamp(wheelAngle, -maximumSteeringAngle, maximumSteeringAngle);
  wheelPrevAngle = a;
}

void SteeringWheel::ReleaseEvent(PointerEventData& e) {
  // The pointer may have moved since the last drag, so the release position counts as a final one.
  DragEvent(e);
  wheelBeingHeld = false;
}

void SteeringWheel::OnFrame() {
  UpdateCenter();
  if (!wheelBeingHeld && !Approximately(0.0f, wheelAngle)) {
    // At a speed of 350 and a frame of 0.02 s the step is 7: an angle of 90 becomes 83, while 5
    // goes straight to 0.
    float step = wheelReleasedSpeed * world().time().deltaTime();
    if (std::fabs(step) > std::fabs(wheelAngle))
      wheelAngle = 0;
    else
      wheelAngle = MoveTowards(wheelAngle, 0, step);
  }
  if (UI_Element) UI_Element->transform().SetLocalEulerAngles({0, 0, -wheelAngle});
}

}  // namespace kerb
