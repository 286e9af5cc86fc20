// Timed removal of short-lived objects.
#include "game/scenery/TimedObjectDetroyer.h"

namespace kerb {

// Destroys its own object, either directly in OnStart or from a routine that waits first.
KERB_REGISTER_COMPONENT(TimedObjectDetroyer)

void TimedObjectDetroyer::Reflect(ClassBuilder<TimedObjectDetroyer>& c) {
  c.Field("destroyTime", &TimedObjectDetroyer::destroyTime);
}

void TimedObjectDetroyer::OnStart() {
  if (destroyTime <= 0) {
    world().Destroy(&gameObject());
    // Without this return the routine would also start on an object already given to Destroy.
    return;
  }
  StartRoutine(RemoveLater());
}

Routine TimedObjectDetroyer::RemoveLater() {
  co_await Wait(destroyTime);
  world().Destroy(&gameObject());
}

}  // namespace kerb
