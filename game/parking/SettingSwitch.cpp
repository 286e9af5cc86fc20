// Scenery switched by a setting.
#include "game/parking/SettingSwitch.h"

#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

// Reads the setting once at start and applies it to each target in both directions, so the active
// state saved in the scene does not matter.
KERB_REGISTER_COMPONENT(SettingSwitch)

void SettingSwitch::Reflect(ClassBuilder<SettingSwitch>& c) {
  c.Field("key", &SettingSwitch::key).Field("Targets", &SettingSwitch::Targets);
}

void SettingSwitch::OnStart() {
  const bool on = Keys::IsYes(world().store().GetInt(key));
  for (Ref<GameObject>& t : Targets)
    if (GameObject* o = t.get()) o->SetActive(on);
}

}  // namespace kerb
