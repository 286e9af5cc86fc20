// Plays or stops a scene's ambient sound by the stored ambient-sound setting.
#pragma once

#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"

namespace kerb {

class SettingsLoader : public Component {
  KERB_COMPONENT(SettingsLoader)

 public:
  Ref<AudioSource> AmbiantSound;

  static void Reflect(ClassBuilder<SettingsLoader>& c);

  // Plays the sound when "AmbientSound" reads 3, else stops it. Also run by the settings panel
  // after its toggle was saved, so the change is heard at once.
  void Apply();

  void OnStart() override { Apply(); }
};

}  // namespace kerb
