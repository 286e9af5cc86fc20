// A camera held at a fixed offset in the vehicle's own frame (it moves and tilts with the
// vehicle), easing towards that point and turning to look at the vehicle.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class SmoothFollow2 : public Component {
  KERB_COMPONENT(SmoothFollow2)

 public:
  Ref<GameObject> target;  // found at start through the tag "Player"
  float distance = 3.0f;
  float height = 3.0f;
  float damping = 5.0f;
  bool smoothRotation = true;
  bool followBehind = true;
  float rotationDamping = 10.0f;

  static void Reflect(ClassBuilder<SmoothFollow2>& c);

  // The point the camera eases towards, in world space.
  Vec3 WantedPosition() const;

  void OnStart() override;
  void OnLateFrame() override;
};

}  // namespace kerb
