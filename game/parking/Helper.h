// The guidance arrow: turns to point at the parking place and hides for good once the
// vehicle comes within DistanceToHide of it.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class Helper : public Component {
  KERB_COMPONENT(Helper)

 public:
  static constexpr float kLookupDelay = 0.02f;

  Ref<GameObject> Target;  // found through the tag "ParkPlace"
  float DistanceToHide = 0;
  bool Started = false;

  static void Reflect(ClassBuilder<Helper>& c);

  void OnStart() override;
  void OnFrame() override;

 private:
  Routine Begin();
};

}  // namespace kerb
