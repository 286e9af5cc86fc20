// The ambient-sound switch of a scene.
#include "game/state/SettingsLoader.h"

#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

// Brings one scene sound in line with the stored setting, at start and whenever Apply is run.
KERB_REGISTER_COMPONENT(SettingsLoader)

void SettingsLoader::Reflect(ClassBuilder<SettingsLoader>& c) {
  c.Field("AmbiantSound", &SettingsLoader::AmbiantSound).Operation("Apply", &SettingsLoader::Apply);
}

void SettingsLoader::Apply() {
  AudioSource* sound = AmbiantSound.get();
  if (!sound) return;
  const bool on = Keys::IsYes(world().store().GetInt(Keys::kAmbientSound));
  // The test lets Apply run again without calling Play on a clip that is already going.
  if (on && !sound->clipPlaying()) sound->Play();
  if (!on) sound->Stop();
}

}  // namespace kerb
