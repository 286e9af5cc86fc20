// Button notifications.
#include "engine/ui/Button.h"

namespace kerb {

// Passes presses and releases to listeners added in code; a click runs the scene's wired calls
// before the click listeners.
KERB_REGISTER_COMPONENT(Button)

void Button::Reflect(ClassBuilder<Button>& c) {
  ReflectSelectable(c);
  c.Field("onClick", &Button::onClick).Operation("Click", &Button::Click);
}

void Button::RemoveAllListeners() {
  clickListeners_.clear();
  pressListeners_.clear();
  releaseListeners_.clear();
}

void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  InvokeAll(onClick);
  // Looping over a copy lets a listener add or remove listeners without invalidating the
  // iteration.
  auto listeners = clickListeners_;
  for (auto& fn : listeners) fn();
}

void Button::OnPointerDown(PointerEventData& e) {
  Selectable::OnPointerDown(e);
  if (!interactable) return;
  auto listeners = pressListeners_;
  for (auto& fn : listeners) fn(e);
}

void Button::OnPointerUp(PointerEventData& e) {
  // Read first because the base call clears pressed_, which would suppress every release.
  bool was = pressed_;
  Selectable::OnPointerUp(e);
  if (!interactable || !was) return;
  auto listeners = releaseListeners_;
  for (auto& fn : listeners) fn(e);
}

void Button::OnPointerClick(PointerEventData&) { Click(); }

}  // namespace kerb
