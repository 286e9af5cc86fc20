// Implemented by components that take pointer events on a widget (buttons, toggles, event
// triggers, or a game's own controls). The interface system finds the first active handler
// from the widget under the pointer up through its parents.
#pragma once

#include "engine/ui/PointerEventData.h"

namespace kerb {

class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown(PointerEventData&) {}
  virtual void OnDrag(PointerEventData&) {}
  virtual void OnPointerUp(PointerEventData&) {}
  // Released over the same widget that took the press.
  virtual void OnPointerClick(PointerEventData&) {}
};

}  // namespace kerb
