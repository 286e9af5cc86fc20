// AudioListener: registration with the world's AudioSystem and the global volume and pause.
#include "engine/audio/AudioListener.h"

#include "engine/audio/AudioSystem.h"

namespace kerb {

// Forwards global volume and pause to the world's AudioSystem, and keeps the listener in that
// system's list only while it is enabled.
KERB_REGISTER_COMPONENT(AudioListener)

void AudioListener::SetVolume(World& world, float volume) { world.Module<AudioSystem>().SetVolume(volume); }
float AudioListener::Volume(World& world) { return world.Module<AudioSystem>().volume(); }
void AudioListener::SetPause(World& world, bool paused) { world.Module<AudioSystem>().SetPaused(paused); }
bool AudioListener::Paused(World& world) { return world.Module<AudioSystem>().paused(); }

void AudioListener::OnEnabled() { world().Module<AudioSystem>().Add(this); }

// Looks the system up without insisting on it: if there is none, there is no list to leave.
void AudioListener::OnDisabled() {
  if (auto* s = world().FindModule<AudioSystem>()) s->Remove(this);
}

}  // namespace kerb
