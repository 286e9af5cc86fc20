// The backend for tests, headless runs and machines without a sound device: it hears nothing
// but keeps what every voice was told, so tests can see gains, pitches and directions.
#pragma once

#include <map>

#include "engine/audio/AudioBackend.h"

namespace kerb {

class SilentBackend : public AudioBackend {
 public:
  struct Voice {
    AudioClipPtr clip;  // null until started or after a stop
    double startOffset = 0;
    bool playing = false;
    VoiceState state;
    int starts = 0;
  };

  std::string Name() const override { return "silent"; }
  bool HasDevice() const override { return false; }
  VoiceId CreateVoice() override;
  void DestroyVoice(VoiceId voice) override;
  void Start(VoiceId voice, const AudioClipPtr& clip, double offsetSeconds, const VoiceState& state) override;
  void Stop(VoiceId voice) override;
  void Update(VoiceId voice, const VoiceState& state) override;

  // Null for an unknown or destroyed voice.
  const Voice* Find(VoiceId voice) const;
  const std::map<VoiceId, Voice>& voices() const { return voices_; }
  size_t voiceCount() const { return voices_.size(); }
  // Voices started and neither stopped nor paused.
  size_t audibleCount() const;

 private:
  std::map<VoiceId, Voice> voices_;
  VoiceId next_ = 1;
};

}  // namespace kerb
