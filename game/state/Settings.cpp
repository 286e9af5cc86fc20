// The settings panel.
#include "game/state/Settings.h"

#include <string_view>

#include "engine/graphics/GraphicsWorld.h"
#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"
#include "game/state/SettingsLoader.h"

namespace kerb {

// Shows the stored settings at start and writes changes back. Toggle changes go through
// SaveToggle, a delayed routine, while quality and resolution are stored at once. Quality also
// acts on the graphics module, whereas resolution is only stored and labelled here. A saved
// ambient-sound change is passed on to the scene's SettingsLoader components.
KERB_REGISTER_COMPONENT(Settings)

void Settings::Reflect(ClassBuilder<Settings>& c) {
  c.Field("AmbientSound", &Settings::AmbientSound)
      .Field("Sea", &Settings::Sea)
      .Field("amplifyColor", &Settings::amplifyColor)
      .Field("resolutionState", &Settings::resolutionState)
      .Field("qualityState", &Settings::qualityState)
      .Operation("Set_AmbientSound", &Settings::Set_AmbientSound)
      .Operation("Set_Sea", &Settings::Set_Sea)
      .Operation("amplifyColor_Sea", &Settings::amplifyColor_Sea)
      .Operation("SetQualityLevel", &Settings::SetQualityLevel)
      .Operation("SetResolution", &Settings::SetResolution);
}

const char* Settings::QualityLabel(int level) {
  switch (level) {
    case 0: return "Fastest";
    case 3: return "Good";
    case 5: return "Fantastic";
    default: return nullptr;
  }
}

const char* Settings::ResolutionLabel(int height) {
  switch (height) {
    case 506: return "506";
    case 720: return "720P";
    case 1080: return "1080P";
    default: return nullptr;
  }
}

namespace {
void Label(const Ref<UIText>& text, const char* label) {
  if (label && text) text->SetText(label);
}
void ShowToggle(const Ref<Toggle>& toggle, ProgressStore& store, const char* key) {
  // Without notifying: showing the stored state is no change to save.
  if (toggle) toggle->SetIsOnWithoutNotify(Keys::IsYes(store.GetInt(key)));
}
}  // namespace

void Settings::OnStart() {
  ProgressStore& store = world().store();
  ShowToggle(AmbientSound, store, Keys::kAmbientSound);
  ShowToggle(Sea, store, Keys::kSea);
  ShowToggle(amplifyColor, store, Keys::kAmplifyColor);
  Label(qualityState, QualityLabel(store.GetInt(Keys::kQuality)));
  const int resolution = store.GetInt(Keys::kResolution);
  // A stored 0 counts as not chosen yet, so 720 is saved as the default.
  if (resolution == 0) {
    store.SetInt(Keys::kResolution, 720);
    Label(resolutionState, ResolutionLabel(720));
  } else {
    Label(resolutionState, ResolutionLabel(resolution));
  }
}

// Each change starts its own routine and earlier waits go on. As the state is read after the wait,
// switching on and off within 0.3 s writes the final state twice, not an outdated one.
void Settings::Set_AmbientSound() { StartRoutine(SaveToggle(AmbientSound, Keys::kAmbientSound)); }
void Settings::Set_Sea() { StartRoutine(SaveToggle(Sea, Keys::kSea)); }
void Settings::amplifyColor_Sea() { StartRoutine(SaveToggle(amplifyColor, Keys::kAmplifyColor)); }

// The toggle reference is taken by value because the coroutine outlives the call. The key pointer
// must stay valid over the wait too, as the constants passed above do.
Routine Settings::SaveToggle(Ref<Toggle> toggle, const char* key) {
  co_await Wait(kSaveDelay);
  // A panel switched off or a component disabled during the wait keeps the change unsaved.
  if (!isActiveAndEnabled()) co_return;
  // Looked up after the wait, since the toggle may be gone by then.
  Toggle* t = toggle.get();
  if (!t) co_return;
  world().store().SetInt(key, t->isOn() ? Keys::kYes : 0);
  // The string_view makes this compare characters, not pointers. The store is written first
  // because Apply reads the key back from it.
  if (std::string_view(key) == Keys::kAmbientSound)
    for (SettingsLoader* loader : world().FindComponents<SettingsLoader>()) loader->Apply();
}

void Settings::SetQualityLevel(int id) {
  // Refused before the store is touched, so a bad argument is not kept for the next start.
  if (id < 0 || id > kMaxQualityLevel) {
    Log::Warning("Quality level {} is not one of 0 to {}; nothing changes", id, kMaxQualityLevel);
    return;
  }
  world().store().SetInt(Keys::kQuality, id);
  world().Module<GraphicsWorld>().quality().SetQualityLevel(id, false);
  Label(qualityState, QualityLabel(id));
}

void Settings::SetResolution(int id) {
  world().store().SetInt(Keys::kResolution, id);
  Label(resolutionState, ResolutionLabel(id));
}

}  // namespace kerb
