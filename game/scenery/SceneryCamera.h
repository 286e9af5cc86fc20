// The camera a scenery effect watches: the one the designer set, else the main camera. A scene
// may have no main camera for a while (the level's camera is placed after the scenery starts),
// so the effects look again each frame instead of holding an empty reference for good.
#pragma once

#include "engine/core/Core.h"
#include "engine/graphics/Camera.h"

namespace kerb {

// Fills `cam` with the main camera's object when it is empty; false while there is none.
inline bool ResolveSceneryCamera(World& world, Ref<GameObject>& cam) {
  if (cam) return true;
  if (Camera* main = Camera::main(world)) cam = &main->gameObject();
  return static_cast<bool>(cam);
}

}  // namespace kerb
