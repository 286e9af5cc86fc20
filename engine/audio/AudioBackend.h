// Where sound goes: the AudioSystem keeps every source's playback state in game time and tells
// a backend, voice by voice, what should be heard. Backends never decide what is playing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/audio/AudioClip.h"
#include "engine/base/Math.h"

namespace kerb {

using VoiceId = uint32_t;  // 0: no voice
constexpr VoiceId kNoVoice = 0;

// One voice's settings for this frame, with volume, distance, mute and the global volume all
// folded into `gain`.
struct VoiceState {
  float gain = 1;
  float pitch = 1;
  bool loop = false;
  bool paused = false;
  // Unit vector, in the listener's axes (x right, y up, z forward), that the sound comes from.
  // Plain two-dimensional sound comes from straight ahead, which pans to the middle.
  Vec3 direction{0, 0, 1};
};

class AudioBackend {
 public:
  virtual ~AudioBackend() = default;
  virtual std::string Name() const = 0;
  // True when sound reaches a device.
  virtual bool HasDevice() const = 0;

  // kNoVoice when the backend has no voice left (the sound is then simply not heard).
  virtual VoiceId CreateVoice() = 0;
  virtual void DestroyVoice(VoiceId voice) = 0;
  // Starts `clip` at `offsetSeconds` into it with `state`.
  virtual void Start(VoiceId voice, const AudioClipPtr& clip, double offsetSeconds, const VoiceState& state) = 0;
  virtual void Stop(VoiceId voice) = 0;
  virtual void Update(VoiceId voice, const VoiceState& state) = 0;
};

}  // namespace kerb
