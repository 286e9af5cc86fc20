// Shows scenery that a setting controls (the harbour behind "Sea"): its targets are active when
// the key reads yes when the level starts, inactive otherwise.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class SettingSwitch : public Component {
  KERB_COMPONENT(SettingSwitch)

 public:
  std::string key = "Sea";
  std::vector<Ref<GameObject>> Targets;

  static void Reflect(ClassBuilder<SettingSwitch>& c);

  void OnStart() override;
};

}  // namespace kerb
