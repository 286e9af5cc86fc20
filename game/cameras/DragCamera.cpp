// The orbit camera's touch switch.
#include "game/cameras/DragCamera.h"

#include "game/cameras/CameraMove.h"

namespace kerb {

KERB_REGISTER_COMPONENT(DragCamera)

void DragCamera::Reflect(ClassBuilder<DragCamera>& c) {
  c.Field("cm", &DragCamera::cm).Operation("EnableDrag", &DragCamera::EnableDrag);
}

void DragCamera::OnStart() { StartRoutine(Begin()); }

namespace {
CameraMove* FindOrbitCamera(World& world) {
  GameObject* orbit = world.FindWithTag("Camera4");
  return orbit ? orbit->GetComponent<CameraMove>() : nullptr;
}
}  // namespace

Routine DragCamera::Begin() {
  co_await EndOfFrame();
  cm = FindOrbitCamera(world());
  if (!cm)
    Log::Warning("DragCamera '{}': no object tagged Camera4 with a CameraMove yet", gameObject().name());
}

void DragCamera::EnableDrag(bool state) {
  // A vehicle placed after the first frame brings its orbit camera late: look again then.
  if (!cm) cm = FindOrbitCamera(world());
  if (CameraMove* move = cm.get()) move->canDrag = state;
}

}  // namespace kerb
