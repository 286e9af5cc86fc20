// Pressed state and tints.
#include "engine/ui/Selectable.h"

namespace kerb {

// Derives the state and its tint from interactable and pressed_, with Disabled winning over
// Pressed.
SelectionState Selectable::currentState() const {
  if (!interactable) return SelectionState::Disabled;
  return pressed_ ? SelectionState::Pressed : SelectionState::Normal;
}

Color Selectable::tint() const {
  switch (currentState()) {
    case SelectionState::Pressed: return pressedColor;
    case SelectionState::Disabled: return disabledColor;
    default: return normalColor;
  }
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (interactable) pressed_ = true;
}

// Cleared even when not interactable, so a widget switched off during a press does not stay
// pressed.
void Selectable::OnPointerUp(PointerEventData&) { pressed_ = false; }

}  // namespace kerb
