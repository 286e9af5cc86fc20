// Carries the level's guidance arrow (tag "Helper") above the player's vehicle, so it points at
// the place from where the driver is and hides when the vehicle comes near.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class HelperFollow : public Component {
  KERB_COMPONENT(HelperFollow)

 public:
  float height = 3.0f;  // above the vehicle's origin (its wheels' ground)

  static void Reflect(ClassBuilder<HelperFollow>& c);

  void OnStart() override;
  void OnLateFrame() override;

 private:
  Ref<GameObject> arrow_;
  Ref<GameObject> vehicle_;
};

}  // namespace kerb
