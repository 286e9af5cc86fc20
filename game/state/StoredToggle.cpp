// A toggle that mirrors one yes/no key of the store.
#include "game/state/StoredToggle.h"

#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

KERB_REGISTER_COMPONENT(StoredToggle)

void StoredToggle::Reflect(ClassBuilder<StoredToggle>& c) {
  c.Field("toggle", &StoredToggle::toggle).Field("key", &StoredToggle::key).Operation("Save", &StoredToggle::Save);
}

Result<void> StoredToggle::CheckSettings() const {
  if (key.empty()) return Fail("key: names no store key");
  return Ok();
}

void StoredToggle::OnStart() {
  // Without notifying: showing the stored state is no change to save.
  if (Toggle* t = toggle.get()) t->SetIsOnWithoutNotify(Keys::IsYes(world().store().GetInt(key)));
}

void StoredToggle::Save() { StartRoutine(SaveLater()); }

Routine StoredToggle::SaveLater() {
  co_await Wait(kSaveDelay);
  // Like the panel's toggles: switched off during the wait, the change stays unsaved.
  if (!isActiveAndEnabled()) co_return;
  if (Toggle* t = toggle.get()) world().store().SetInt(key, t->isOn() ? Keys::kYes : 0);
}

}  // namespace kerb
