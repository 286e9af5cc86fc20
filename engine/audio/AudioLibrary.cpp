// Clip look-up by name for AudioLibrary and the scene-file field loader of clips.
#include "engine/audio/AudioLibrary.h"

#include "engine/audio/ClipGenerator.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"

namespace kerb {

// Resolves a sound name to a shared clip, from the cache, the generator or a WAV file under the
// content folder. Get and LoadClipField both go through Load; Get turns a failure into a log line
// and null, while LoadClipField passes it on to the scene loader.
Result<AudioClipPtr> AudioLibrary::Load(const std::string& name) {
  auto it = clips_.find(name);
  if (it != clips_.end()) return it->second;

  Result<AudioClipPtr> r = Fail("");  // every branch below sets it
  const std::string prefix = kGeneratedPrefix;
  // Matches only at the start of the name.
  if (name.rfind(prefix, 0) == 0) {
    std::string gen = name.substr(prefix.size());
    if (AudioClipPtr clip = ClipGenerator::Generate(gen)) {
      r = clip;
    } else {
      std::string all;
      for (auto& n : ClipGenerator::Names()) all += (all.empty() ? "" : ", ") + prefix + n;
      r = Fail("unknown generated sound '" + name + "' (one of: " + all + ")");
    }
  } else {
    std::filesystem::path rel(name);
    bool escapes = false;
    // Compares whole path parts, so "../x.wav" is refused but "a..b.wav" is accepted.
    for (auto& part : rel)
      if (part == "..") escapes = true;
    if (name.empty()) {
      r = Fail("empty sound name");
    } else if (rel.is_absolute() || escapes) {
      r = Fail("sound '" + name + "' must be a path inside the content folder");
    } else if (rel.extension() != ".wav") {
      r = Fail("sound '" + name + "' is not a .wav file");
    } else {
      r = AudioClip::LoadWav(world_.contentDir() / rel);
    }
  }
  // Only successes are kept, so a failed name is tried again on the next call.
  if (r) clips_[name] = r.value();
  return r;
}

AudioClipPtr AudioLibrary::Get(const std::string& name) {
  Result<AudioClipPtr> r = Load(name);
  if (!r.ok()) {
    Log::Error("Audio: {}", r.error());
    return nullptr;
  }
  return r.value();
}

void AudioLibrary::Add(const std::string& name, AudioClipPtr clip) {
  if (clip) clips_[name] = std::move(clip);
}

Result<void> LoadClipField(AudioClipPtr& clip, const Json& j, LoadContext& ctx) {
  // Null and empty text both clear the field, which lets a scene remove a clip set earlier.
  if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) {
    clip.reset();
    return Ok();
  }
  if (!j.is_string()) return Fail("expected a sound name (\"gen:horn\" or \"sounds/x.wav\"), got " + JsonKind(j));
  Result<AudioClipPtr> r = ctx.world().Module<AudioLibrary>().Load(j.get<std::string>());
  if (!r.ok()) return r.failure();
  clip = r.value();
  return Ok();
}

KERB_REGISTER_MODULE(AudioLibrary, ModuleRank::kAudioLibrary)

}  // namespace kerb
