// A camera on an object of its own, as the camera, visibility and driving-view tests place them.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/graphics/Camera.h"

namespace kerb::test {

inline Camera* MakeCamera(World& world, const std::string& name, const std::string& tag, Vec3 position = {}) {
  GameObject* o = world.CreateObject(name);
  o->SetTag(tag);
  o->transform().SetPosition(position);
  return o->AddComponent<Camera>();
}

}  // namespace kerb::test
