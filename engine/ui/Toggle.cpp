// Toggle state and change notifications.
#include "engine/ui/Toggle.h"

namespace kerb {

// Flips a stored bool and passes each real change on in a fixed order: the state, the graphic, the
// wired calls, then the code listeners.
KERB_REGISTER_COMPONENT(Toggle)

void Toggle::Reflect(ClassBuilder<Toggle>& c) {
  ReflectSelectable(c);
  c.Field("isOn", &Toggle::isOn_)
      .Field("graphic", &Toggle::graphic)
      .Field("onValueChanged", &Toggle::onValueChanged)
      .Operation("SetIsOn", &Toggle::SetIsOn);
}

void Toggle::OnCreate() { ShowGraphic(); }

void Toggle::ShowGraphic() {
  if (GameObject* g = graphic.get(); g && g->activeSelf() != isOn_) g->SetActive(isOn_);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  isOn_ = on;
  ShowGraphic();
}

void Toggle::SetIsOn(bool on) {
  if (on == isOn_) return;
  SetIsOnWithoutNotify(on);
  InvokeAll(onValueChanged, on);
  // Walks a copy, since a listener may add or clear listeners and so invalidate the vector in
  // mid-loop.
  auto listeners = listeners_;
  for (auto& fn : listeners) fn(on);
}

void Toggle::OnPointerClick(PointerEventData&) {
  if (interactable && isActiveAndEnabled()) SetIsOn(!isOn_);
}

}  // namespace kerb
