// The world's sound service: it owns the output backend (OpenAL when a device opens, silent
// otherwise), advances every enabled AudioSource in game time once a frame, and places them
// around the active AudioListener. Global volume and pause live here.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/base/Math.h"
#include "engine/core/World.h"

namespace kerb {

class AudioSource;
class AudioListener;

struct ListenerPose {
  Vec3 position;
  Quat rotation;
};

class AudioSystem : public WorldModule {
 public:
  // The output is chosen from the world's options (and the process-wide default), and opened
  // when the world first plays, places or sets sound: a world that never sounds opens no device.
  AudioSystem(World& world, const WorldOptions& options);
  ~AudioSystem() override;

  // Process-wide choice for systems whose world's options say Auto, created from now on.
  static void SetDefaultOutput(AudioOutput output);
  static AudioOutput DefaultOutput();
  // The default after the environment variable has had its say.
  static AudioOutput EffectiveOutput();

  // Replaces the backend; sounds that play go on from where they are on the new one.
  void UseBackend(std::unique_ptr<AudioBackend> backend);
  AudioBackend& backend() { return Open(); }
  std::string backendName() const { return Open().Name(); }
  bool hasDevice() const { return Open().HasDevice(); }

  // Global volume (0..1, multiplies every source) and pause (holds every source).
  void SetVolume(float volume);
  float volume() const {
    Open();
    return volume_;
  }
  void SetPaused(bool paused) {
    Open();
    paused_ = paused;
  }
  bool paused() const {
    Open();
    return paused_;
  }

  // The listener sounds are placed around: the first enabled one; null if none (then the
  // world origin, looking along +z, listens).
  AudioListener* listener() const;
  ListenerPose listenerPose() const;

  const std::vector<AudioSource*>& sources() const { return sources_; }
  World& world() { return world_; }

  void Draw() override;

  // For the components.
  void Add(AudioSource* s);
  void Remove(AudioSource* s);
  void Add(AudioListener* l);
  void Remove(AudioListener* l);

 private:
  AudioBackend& Open() const;

  World& world_;
  AudioOutput output_;
  bool silentSetting_;  // the world's options asked for silence (not the process default)
  mutable std::unique_ptr<AudioBackend> backend_;
  std::vector<AudioSource*> sources_;
  std::vector<AudioListener*> listeners_;
  float volume_ = 1.0f;
  bool paused_ = false;
};

}  // namespace kerb
