// The ears of the scene, usually on the main camera: sources are heard from its position and
// facing. Also the entry point for the game's global sound volume and pause.
#pragma once

#include "engine/core/Component.h"

namespace kerb {

class AudioListener : public Component {
  KERB_COMPONENT(AudioListener)

 public:
  // Global volume (0..1) and pause of every sound in `world`.
  static void SetVolume(World& world, float volume);
  static float Volume(World& world);
  static void SetPause(World& world, bool paused);
  static bool Paused(World& world);

  void OnEnabled() override;
  void OnDisabled() override;
};

}  // namespace kerb
