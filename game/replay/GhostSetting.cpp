// The "Ghost" setting.
#include "game/replay/GhostSetting.h"

#include "engine/store/ProgressStore.h"
#include "game/replay/ReplaySession.h"
#include "game/state/Keys.h"

namespace kerb {

// Keeps a settings toggle and one stored integer in step: OnStart shows the stored choice,
// Set_Ghost writes the toggle's state back.
KERB_REGISTER_COMPONENT(GhostSetting)

void GhostSetting::Reflect(ClassBuilder<GhostSetting>& c) {
  c.Field("toggle", &GhostSetting::toggle).Operation("Set_Ghost", &GhostSetting::Set_Ghost);
}

Toggle* GhostSetting::Find() { return toggle ? toggle.get() : GetComponent<Toggle>(); }

void GhostSetting::OnStart() {
  // Set without notifying, so showing the stored value does not count as a change by the player.
  if (Toggle* t = Find()) t->SetIsOnWithoutNotify(Keys::IsYes(world().store().GetInt(ReplaySession::kGhostKey)));
}

void GhostSetting::Set_Ghost() {
  Toggle* t = Find();
  if (!t) return;
  world().store().SetInt(ReplaySession::kGhostKey, t->isOn() ? Keys::kYes : 0);
}

}  // namespace kerb
