// A light shaft that fades out as the camera comes close: its tint's opacity is the camera's
// distance over `multiplier`, so it is fully opaque at that distance and gone up close.
#pragma once

#include <memory>

#include "engine/core/Core.h"
#include "engine/graphics/Material.h"

namespace kerb {

class ShaftVolume : public Component {
  KERB_COMPONENT(ShaftVolume)
 public:
  Ref<GameObject> target;          // the main camera
  std::shared_ptr<Material> mat;   // its own renderer's
  Color mainColor{1, 1, 1, 1};     // "_TintColor" at start
  float multiplier = 100.0f;
  float distance = 0;
  bool canCompute = false;

  static void Reflect(ClassBuilder<ShaftVolume>& c);

  void OnStart() override;
  void OnFrame() override;
  void OnVisible() override { canCompute = true; }
  void OnInvisible() override { canCompute = false; }
};

}  // namespace kerb
