// Real sound output through OpenAL Soft: one AL source per voice, one AL buffer per clip, the
// listener fixed at the origin (the AudioSystem hands over directions already in its axes).
// A loopback device mixes into memory instead of a sound card, for tests and recordings.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/audio/AudioBackend.h"
#include "engine/base/Result.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace kerb {

class OpenALBackend : public AudioBackend {
 public:
  // Opens the default output device; fails when none opens.
  static Result<std::unique_ptr<OpenALBackend>> Open();
  // Opens a device that mixes stereo float frames into memory at `sampleRate` (needs the
  // ALC_SOFT_loopback extension); fails where it is missing.
  static Result<std::unique_ptr<OpenALBackend>> OpenLoopback(int sampleRate);
  static bool LoopbackAvailable();

  ~OpenALBackend() override;
  OpenALBackend(const OpenALBackend&) = delete;
  OpenALBackend& operator=(const OpenALBackend&) = delete;

  std::string Name() const override;
  bool HasDevice() const override { return true; }
  const std::string& deviceName() const { return deviceName_; }
  bool loopback() const { return render_ != nullptr; }

  VoiceId CreateVoice() override;
  void DestroyVoice(VoiceId voice) override;
  void Start(VoiceId voice, const AudioClipPtr& clip, double offsetSeconds, const VoiceState& state) override;
  void Stop(VoiceId voice) override;
  void Update(VoiceId voice, const VoiceState& state) override;

  // Loopback only: mixes the next `frames` stereo frames (left, right interleaved) into `out`.
  bool Render(float* out, int frames);
  // True while the AL source of the voice is really playing (not stopped, not paused).
  bool VoiceAudible(VoiceId voice);

 private:
  using RenderFn = void (*)(ALCdevice_struct*, void*, int);
  OpenALBackend(ALCdevice_struct* device, ALCcontext_struct* context, RenderFn render);
  void MakeCurrent() const;
  unsigned BufferFor(const AudioClipPtr& clip);
  void Apply(unsigned source, const VoiceState& state);
  void CheckError(const char* what);

  struct Voice {
    unsigned source = 0;
    AudioClipPtr clip;
    bool started = false;  // playing or paused on the device
    bool paused = false;
  };
  struct Buffer {
    std::weak_ptr<AudioClip> clip;
    unsigned buffer = 0;
  };

  ALCdevice_struct* device_ = nullptr;
  ALCcontext_struct* context_ = nullptr;
  RenderFn render_ = nullptr;
  std::string deviceName_;
  std::map<VoiceId, Voice> voices_;
  std::map<const AudioClip*, Buffer> buffers_;
  VoiceId next_ = 1;
  bool errorLogged_ = false;
};

}  // namespace kerb
