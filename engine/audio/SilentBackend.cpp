// SilentBackend: a voice table and nothing else.
#include "engine/audio/SilentBackend.h"

namespace kerb {

// Keeps a map from voice id to what Start, Update and Stop last told that voice, for Find and
// audibleCount to read back; ids count up from 1 and are not reused after DestroyVoice.
VoiceId SilentBackend::CreateVoice() {
  VoiceId id = next_++;
  voices_[id] = Voice{};
  return id;
}

void SilentBackend::DestroyVoice(VoiceId voice) { voices_.erase(voice); }

void SilentBackend::Start(VoiceId voice, const AudioClipPtr& clip, double offsetSeconds, const VoiceState& state) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  Voice& v = it->second;
  v.clip = clip;
  v.startOffset = offsetSeconds;
  // A null clip leaves the voice not playing, yet still counts as a start below.
  v.playing = clip != nullptr;
  v.state = state;
  ++v.starts;
}

void SilentBackend::Stop(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  // The state, offset and start count stay readable after a stop.
  it->second.playing = false;
  it->second.clip.reset();
}

void SilentBackend::Update(VoiceId voice, const VoiceState& state) {
  auto it = voices_.find(voice);
  if (it != voices_.end()) it->second.state = state;
}

const SilentBackend::Voice* SilentBackend::Find(VoiceId voice) const {
  auto it = voices_.find(voice);
  return it == voices_.end() ? nullptr : &it->second;
}

size_t SilentBackend::audibleCount() const {
  size_t n = 0;
  // No clip ends by itself here: a one-shot counts until Stop, DestroyVoice or a null Start.
  for (auto& [id, v] : voices_)
    if (v.playing && !v.state.paused) ++n;
  return n;
}

}  // namespace kerb
