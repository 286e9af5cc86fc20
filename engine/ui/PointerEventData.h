// What a widget's pointer handlers receive: the pointer (mouse -1, fingers 0..), where it is
// in screen pixels (origin at the lower left), where it was pressed and how far it moved.
#pragma once

#include "engine/base/Math.h"
#include "engine/core/Ref.h"

namespace kerb {

class GameObject;

struct PointerEventData {
  int pointerId = -1;
  Vec2 position;
  Vec2 delta;            // since the previous event of this pointer
  Vec2 pressPosition;
  bool dragging = false;
  Ref<GameObject> pointerPress;  // the widget that took the press
  Ref<GameObject> hit;           // the top-most widget under the pointer at this event
};

}  // namespace kerb
