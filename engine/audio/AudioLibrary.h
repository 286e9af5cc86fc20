// The world's clips by name: "gen:NAME" from ClipGenerator, or a WAV path relative to the
// content folder ("sounds/door.wav"). Each name is made or read once per world.
#pragma once

#include <map>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/core/World.h"

namespace kerb {

class AudioLibrary : public WorldModule {
 public:
  static constexpr const char* kGeneratedPrefix = "gen:";

  explicit AudioLibrary(World& world) : world_(world) {}

  // The clip, or an error text naming what is wrong with `name`.
  Result<AudioClipPtr> Load(const std::string& name);
  // The clip or null; a failure is logged as an error.
  AudioClipPtr Get(const std::string& name);
  // Makes a clip made in code findable by name (tests, tools).
  void Add(const std::string& name, AudioClipPtr clip);
  size_t size() const { return clips_.size(); }

 private:
  World& world_;
  std::map<std::string, AudioClipPtr> clips_;
};

}  // namespace kerb
