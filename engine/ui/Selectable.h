// The base of widgets the player operates (buttons, toggles): the interactable switch, the
// pressed state and the tint each state gives the widget's graphic.
#pragma once

#include "engine/core/Core.h"
#include "engine/ui/PointerHandler.h"

namespace kerb {

enum class SelectionState { Normal, Pressed, Disabled };

class Selectable : public Component, public PointerHandler {
 public:
  bool interactable = true;
  Color normalColor = Color::White();
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

  SelectionState currentState() const;
  // The tint for the current state (the renderer multiplies the graphic's colour by it).
  Color tint() const;
  bool isPressed() const { return pressed_; }
  void SetInteractable(bool on) { interactable = on; }

  void OnPointerDown(PointerEventData&) override;
  void OnPointerUp(PointerEventData&) override;
  void OnDisabled() override { pressed_ = false; }

 protected:
  template <class C>
  static void ReflectSelectable(ClassBuilder<C>& c) {
    c.Field("interactable", &Selectable::interactable)
        .Field("normalColor", &Selectable::normalColor)
        .Field("pressedColor", &Selectable::pressedColor)
        .Field("disabledColor", &Selectable::disabledColor)
        .Operation("SetInteractable", &Selectable::SetInteractable);
  }
  bool pressed_ = false;
};

}  // namespace kerb
