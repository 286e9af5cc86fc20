// AudioSystem: backend choice, the per-frame advance of every source, the listener.
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/OpenALBackend.h"
#include "engine/audio/SilentBackend.h"
#include "engine/core/GameObject.h"
#include "engine/base/Log.h"
#include "engine/core/Transform.h"

namespace kerb {

namespace {
std::atomic<AudioOutput> defaultOutput{AudioOutput::Auto};
// A machine without a sound device does not gain one mid-run, and every failed open prints the
// driver's noise: after one failure later worlds go silent at once.
std::atomic<bool> deviceFailed{false};

bool EnvironmentWantsSilence() {
  const char* v = std::getenv("KERBSIDE_AUDIO");
  return v && std::strcmp(v, "silent") == 0;
}
}  // namespace

void AudioSystem::SetDefaultOutput(AudioOutput output) { defaultOutput = output; }
AudioOutput AudioSystem::DefaultOutput() { return defaultOutput; }
AudioOutput AudioSystem::EffectiveOutput() {
  return EnvironmentWantsSilence() ? AudioOutput::Silent : DefaultOutput();
}

AudioSystem::AudioSystem(World& world, const WorldOptions& options)
    : world_(world),
      output_(options.audio == AudioOutput::Auto ? DefaultOutput() : options.audio),
      silentSetting_(options.audio == AudioOutput::Silent) {}

AudioBackend& AudioSystem::Open() const {
  if (backend_) return *backend_;
  if (EnvironmentWantsSilence() || silentSetting_) {
    // The world's option and the environment variable are one setting (a headless run without
    // --sound sets it): the line spells it as the environment does, so reports read alike.
    Log::Info("Audio: silent output (KERBSIDE_AUDIO=silent)");
  } else if (output_ == AudioOutput::Silent) {
    Log::Info("Audio: silent output");
  } else if (deviceFailed) {
    Log::Info("Audio: no sound device (an earlier open failed); using silent output");
  } else {
    if (Result<std::unique_ptr<OpenALBackend>> al = OpenALBackend::Open()) {
      Log::Info("Audio: OpenAL output on '{}'", al.value()->deviceName());
      backend_ = std::move(al).value();
    } else {
      deviceFailed = true;
      Log::Info("Audio: {}; using silent output", al.error());
    }
  }
  if (!backend_) backend_ = std::make_unique<SilentBackend>();
  return *backend_;
}

AudioSystem::~AudioSystem() {
  for (AudioSource* s : sources_) {
    s->DropVoices();
    s->system_ = nullptr;
  }
}

void AudioSystem::UseBackend(std::unique_ptr<AudioBackend> backend) {
  if (!backend) return;
  Open();
  for (AudioSource* s : sources_) s->DropVoices();
  backend_ = std::move(backend);
  Log::Info("Audio: output switched to {}", backend_->Name());
}

void AudioSystem::SetVolume(float volume) {
  Open();
  volume_ = Clamp01(volume);
}

AudioListener* AudioSystem::listener() const {
  for (AudioListener* l : listeners_)
    if (l->isActiveAndEnabled()) return l;
  return nullptr;
}

ListenerPose AudioSystem::listenerPose() const {
  if (AudioListener* l = listener()) return {l->transform().position(), l->transform().rotation()};
  return {};
}

void AudioSystem::Draw() {
  if (sources_.empty()) return;  // nothing to advance, and no device to open for it
  // Scaled frame time: slow motion slows sounds' clocks, time scale 0 holds them.
  double dt = paused_ ? 0.0 : double(world_.time().deltaTime());
  bool frozen = paused_ || world_.time().timeScale() <= 0.0f;
  ListenerPose pose = listenerPose();
  for (AudioSource* s : sources_) s->Tick(dt, pose, frozen, volume_, *backend_);
}

void AudioSystem::Add(AudioSource* s) {
  Open();
  if (std::find(sources_.begin(), sources_.end(), s) == sources_.end()) sources_.push_back(s);
}
void AudioSystem::Remove(AudioSource* s) { sources_.erase(std::remove(sources_.begin(), sources_.end(), s), sources_.end()); }
void AudioSystem::Add(AudioListener* l) {
  Open();
  if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) listeners_.push_back(l);
}
void AudioSystem::Remove(AudioListener* l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

KERB_REGISTER_MODULE(AudioSystem, ModuleRank::kAudio)

}  // namespace kerb
