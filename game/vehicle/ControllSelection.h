// The menu's control-scheme buttons: store the chosen scheme, hide a panel.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class ControllSelection : public Component {
  KERB_COMPONENT(ControllSelection)
 public:
  static void Reflect(ClassBuilder<ControllSelection>& c);

  // 0 buttons, 1 steering wheel, 2 tilt.
  void SelectControl(int id);
  void SetFalse(GameObject* target);
};

}  // namespace kerb
