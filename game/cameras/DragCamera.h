// The screen switch for the orbit camera's touch control.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class CameraMove;

class DragCamera : public Component {
  KERB_COMPONENT(DragCamera)

 public:
  Ref<CameraMove> cm;  // found at the end of the first frame through the tag "Camera4"

  static void Reflect(ClassBuilder<DragCamera>& c);

  // Turns the orbit camera's touch control on or off (screen controls call it).
  void EnableDrag(bool state);

  void OnStart() override;

 private:
  Routine Begin();
};

}  // namespace kerb
