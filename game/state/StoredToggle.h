// A settings toggle beyond the panel's own three: shows a yes/no key of the store and saves a
// change to it after the same short delay as the panel's toggles (the menu's "Night" switch).
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/ui/Toggle.h"

namespace kerb {

class StoredToggle : public Component {
  KERB_COMPONENT(StoredToggle)

 public:
  static constexpr float kSaveDelay = 0.3f;

  Ref<Toggle> toggle;
  std::string key;

  static void Reflect(ClassBuilder<StoredToggle>& c);

  Result<void> CheckSettings() const override;
  void OnStart() override;
  // The toggle's change handler.
  void Save();

 private:
  Routine SaveLater();
};

}  // namespace kerb
