// The garage's viewpoint camera: looks at the vehicle on show and glides between fixed
// viewpoints when a garage button (or the "N" key) asks for the next one.
#pragma once

#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class GarageCamera : public Component {
  KERB_COMPONENT(GarageCamera)

 public:
  Ref<GameObject> target;
  std::vector<Vec3> camPosition;  // world positions; at least one
  float cameraMoveSpeed = 1.0f;   // a glide lasts 1 / cameraMoveSpeed seconds
  int targetPosition = 0;

  static void Reflect(ClassBuilder<GarageCamera>& c);
  // Refuses a scene whose camera has no viewpoint or cannot glide.
  Result<void> CheckSettings() const override;

  void NextTarget();
  void DeActivateTarget();
  // Glides to viewpoint `number` and keeps it as the current one; a number outside the
  // viewpoints is refused with a warning.
  void GoTarget(int number);
  void SetTarget(GameObject* transform_t);
  Routine MoveResource(GameObject* resourceTransform, Vec3 endPosition, float speed);

  void OnStart() override;
  void OnFrame() override;

 private:
  void GlideTo(int index);
};

}  // namespace kerb
