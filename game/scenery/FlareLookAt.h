// A flare that faces the camera while seen and hides while something solid stands between it
// and the camera (tested a few times a second, not every frame).
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class MeshRenderer;

class FlareLookAt : public Component {
  KERB_COMPONENT(FlareLookAt)
 public:
  bool canCompute = false;
  Ref<GameObject> cam;  // the main camera
  float updateInterval = 0.3f;
  bool Raycast = true;
  Ref<MeshRenderer> renderM;  // its own

  static void Reflect(ClassBuilder<FlareLookAt>& c);

  // True if a solid collider lies on the straight line from the flare to the camera.
  bool SightBlocked();

  void OnStart() override;
  void OnFrame() override;
  void OnVisible() override { canCompute = true; }
  void OnInvisible() override { canCompute = false; }

 private:
  Routine SightLine();
};

}  // namespace kerb
