// The settings panel's "Ghost" toggle: shows the best run of a level as a translucent vehicle
// beside the player; kept under the key "Ghost" (3 = on, anything else off).
#pragma once

#include "engine/core/Core.h"
#include "engine/ui/Toggle.h"

namespace kerb {

class GhostSetting : public Component {
  KERB_COMPONENT(GhostSetting)
 public:
  // The toggle; empty: the one on this object.
  Ref<Toggle> toggle;

  static void Reflect(ClassBuilder<GhostSetting>& c);

  // The toggle's change: stores its state.
  void Set_Ghost();
  void OnStart() override;

 private:
  Toggle* Find();
};

}  // namespace kerb
