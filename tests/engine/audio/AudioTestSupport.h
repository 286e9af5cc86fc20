// Helpers shared by the sound tests: clips with known content, and a world whose sound
// output is the silent backend.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "engine/audio/Audio.h"
#include "engine/audio/SilentBackend.h"
#include "engine/core/Core.h"

namespace kerb::test {

// A mono sine clip; `seconds` long at `rate`.
inline AudioClipPtr SineClip(float freq, float seconds, int rate = 8000, float amplitude = 0.5f) {
  std::vector<float> s(size_t(std::lround(seconds * rate)));
  for (size_t i = 0; i < s.size(); ++i) s[i] = amplitude * float(std::sin(6.283185307179586 * freq * double(i) / rate));
  return std::make_shared<AudioClip>("sine", rate, 1, std::move(s));
}

// The silent backend of the world's sound system (the tests' default output).
inline SilentBackend& Silent(World& world) {
  return dynamic_cast<SilentBackend&>(world.Module<AudioSystem>().backend());
}

inline AudioSource* MakeSource(World& world, AudioClipPtr clip, Vec3 position = {}) {
  GameObject* o = world.CreateObject("Speaker");
  o->transform().SetPosition(position);
  auto* s = o->AddComponent<AudioSource>();
  s->playOnAwake = false;  // each test says when it plays
  s->clip = std::move(clip);
  return s;
}

}  // namespace kerb::test
