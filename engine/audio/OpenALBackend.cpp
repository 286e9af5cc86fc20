// OpenALBackend: AL sources and buffers. Distance attenuation is done by the AudioSystem (so the
// silent backend computes the same gains); here every source is listener-relative with no
// distance model, and only its direction and gain change.
#include "engine/audio/OpenALBackend.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>

#include "engine/base/Log.h"

namespace kerb {

namespace {
// AL pitch has no upper limit in the standard, but mixers resample only so far.
constexpr float kMaxPitch = 10.0f;
// Above 1 so one-shots with a volume factor up to 2 (and some headroom) are not cut back.
constexpr float kMaxGain = 4.0f;
}  // namespace

OpenALBackend::OpenALBackend(ALCdevice* device, ALCcontext* context, RenderFn render)
    : device_(device), context_(context), render_(render) {
  MakeCurrent();
  alDistanceModel(AL_NONE);
  alListener3f(AL_POSITION, 0, 0, 0);
  const ALfloat orientation[] = {0, 0, -1, 0, 1, 0};
  alListenerfv(AL_ORIENTATION, orientation);
  alListenerf(AL_GAIN, 1.0f);
  const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
  deviceName_ = name ? name : "";
  alGetError();
}

Result<std::unique_ptr<OpenALBackend>> OpenALBackend::Open() {
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    return Fail("no sound device could be opened");
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    return Fail("the sound device opened but refused a context");
  }
  alcMakeContextCurrent(context);
  return std::unique_ptr<OpenALBackend>(new OpenALBackend(device, context, nullptr));
}

bool OpenALBackend::LoopbackAvailable() { return alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") == ALC_TRUE; }

Result<std::unique_ptr<OpenALBackend>> OpenALBackend::OpenLoopback(int sampleRate) {
  if (!LoopbackAvailable()) {
    return Fail("this OpenAL has no loopback device (ALC_SOFT_loopback)");
  }
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto formatSupported = reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(
      alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  if (!openLoopback || !formatSupported || !render) {
    return Fail("the loopback functions are missing");
  }
  ALCdevice* device = openLoopback(nullptr);
  if (!device) {
    return Fail("the loopback device did not open");
  }
  if (!formatSupported(device, sampleRate, ALC_STEREO_SOFT, ALC_FLOAT_SOFT)) {
    alcCloseDevice(device);
    return Fail("the loopback device cannot mix stereo float at " + std::to_string(sampleRate) + " Hz");
  }
  // Plain stereo panning: head-related filtering would blur the left/right split.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                          ALC_FREQUENCY, sampleRate, ALC_HRTF_SOFT, ALC_FALSE, 0};
  ALCcontext* context = alcCreateContext(device, attrs);
  if (!context) {
    alcCloseDevice(device);
    return Fail("the loopback device refused a context");
  }
  alcMakeContextCurrent(context);
  return std::unique_ptr<OpenALBackend>(
      new OpenALBackend(device, context, reinterpret_cast<RenderFn>(render)));
}

OpenALBackend::~OpenALBackend() {
  MakeCurrent();
  for (auto& [id, v] : voices_) {
    alSourceStop(v.source);
    alSourcei(v.source, AL_BUFFER, 0);
    alDeleteSources(1, &v.source);
  }
  for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.buffer);
  if (alcGetCurrentContext() == context_) alcMakeContextCurrent(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

std::string OpenALBackend::Name() const { return loopback() ? "openal-loopback" : "openal"; }

void OpenALBackend::MakeCurrent() const {
  // Several worlds (or a world and a test's loopback device) may each hold a context.
  if (alcGetCurrentContext() != context_) alcMakeContextCurrent(context_);
}

void OpenALBackend::CheckError(const char* what) {
  ALenum err = alGetError();
  if (err != AL_NO_ERROR && !errorLogged_) {
    errorLogged_ = true;  // once: a broken driver would otherwise fill the log every frame
    Log::Warning("Audio: OpenAL error 0x{:x} in {}", unsigned(err), what);
  }
}

VoiceId OpenALBackend::CreateVoice() {
  MakeCurrent();
  ALuint source = 0;
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR || source == 0) return kNoVoice;  // out of sources
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
  alSourcef(source, AL_MAX_GAIN, kMaxGain);
  alGetError();  // an AL that caps AL_MAX_GAIN at 1 just plays a little quieter
  VoiceId id = next_++;
  voices_[id].source = source;
  return id;
}

void OpenALBackend::DestroyVoice(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  MakeCurrent();
  alSourceStop(it->second.source);
  alSourcei(it->second.source, AL_BUFFER, 0);
  alDeleteSources(1, &it->second.source);
  voices_.erase(it);
  CheckError("DestroyVoice");
}

unsigned OpenALBackend::BufferFor(const AudioClipPtr& clip) {
  auto it = buffers_.find(clip.get());
  if (it != buffers_.end() && !it->second.clip.expired()) return it->second.buffer;
  // Buffers of clips nobody holds any more are attached to no source: free them now.
  for (auto b = buffers_.begin(); b != buffers_.end();) {
    if (b->second.clip.expired()) {
      alDeleteBuffers(1, &b->second.buffer);
      b = buffers_.erase(b);
    } else {
      ++b;
    }
  }
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  std::vector<int16_t> pcm = clip->ToPcm16();
  alBufferData(buffer, clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.data(),
               ALsizei(pcm.size() * sizeof(int16_t)), clip->sampleRate());
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    Log::Warning("Audio: OpenAL refused the samples of '{}'", clip->name());
    return 0;
  }
  buffers_[clip.get()] = Buffer{clip, buffer};
  return buffer;
}

void OpenALBackend::Apply(unsigned source, const VoiceState& s) {
  alSourcef(source, AL_GAIN, std::clamp(s.gain, 0.0f, kMaxGain));
  alSourcef(source, AL_PITCH, std::clamp(s.pitch, 0.0f, kMaxPitch));
  alSourcei(source, AL_LOOPING, s.loop ? AL_TRUE : AL_FALSE);
  // Our axes have z forward; AL's listener looks down -z.
  alSource3f(source, AL_POSITION, s.direction.x, s.direction.y, -s.direction.z);
}

void OpenALBackend::Start(VoiceId voice, const AudioClipPtr& clip, double offsetSeconds, const VoiceState& state) {
  auto it = voices_.find(voice);
  if (it == voices_.end() || !clip || clip->frames() == 0) return;
  MakeCurrent();
  Voice& v = it->second;
  alSourceStop(v.source);
  ALuint buffer = BufferFor(clip);
  if (!buffer) return;
  alSourcei(v.source, AL_BUFFER, ALint(buffer));
  v.clip = clip;
  Apply(v.source, state);
  alSourcef(v.source, AL_SEC_OFFSET, float(std::clamp(offsetSeconds, 0.0, double(clip->length()))));
  v.paused = state.paused;
  v.started = true;
  // A voice started while the game is paused waits with its offset set; Update plays it.
  if (!state.paused) alSourcePlay(v.source);
  CheckError("Start");
}

void OpenALBackend::Stop(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  MakeCurrent();
  alSourceStop(it->second.source);
  alSourcei(it->second.source, AL_BUFFER, 0);
  it->second.clip.reset();
  it->second.started = false;
  CheckError("Stop");
}

void OpenALBackend::Update(VoiceId voice, const VoiceState& state) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return;
  MakeCurrent();
  Voice& v = it->second;
  Apply(v.source, state);
  if (v.started && state.paused != v.paused) {
    if (state.paused) {
      alSourcePause(v.source);
    } else {
      // Resume a paused source or start one that waited; one the device already finished
      // (it ran ahead of a slowed game clock) must not start over.
      ALint alState = AL_STOPPED;
      alGetSourcei(v.source, AL_SOURCE_STATE, &alState);
      if (alState == AL_PAUSED || alState == AL_INITIAL) alSourcePlay(v.source);
    }
    v.paused = state.paused;
  }
  CheckError("Update");
}

bool OpenALBackend::VoiceAudible(VoiceId voice) {
  auto it = voices_.find(voice);
  if (it == voices_.end()) return false;
  MakeCurrent();
  ALint state = AL_STOPPED;
  alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

bool OpenALBackend::Render(float* out, int frames) {
  if (!render_ || frames <= 0) return false;
  MakeCurrent();
  render_(device_, out, frames);
  return true;
}

}  // namespace kerb
