// AudioSource: playback state in game time, and the per-frame hand-over to the backend.
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/core/GameObject.h"
#include "engine/base/Log.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"

namespace kerb {

// Keeps the playback clock of one main clip and its one-shots, and mirrors it to backend voices.
// Play, Stop and PlayOneShot mainly change state; the AudioSystem's once-a-frame Tick advances the
// clocks, ends finished sounds, and has StateFor compute gain and direction for Sync to start or
// update the voice. The clock, not the backend, decides when a sound ends, so playback goes on
// even with no voice. The source needs system_, set in OnEnabled and cleared in OnDisabled, to
// reach the backend outside Tick.
KERB_REGISTER_COMPONENT(AudioSource)

namespace {
// Frame times summed in floating point land a hair short of a clip's length; a clip that is
// within this of its end has ended.
constexpr double kEndTolerance = 1e-6;
}  // namespace

void AudioSource::Reflect(ClassBuilder<AudioSource>& c) {
  c.Field("clip", &AudioSource::clip)
      .Field("loop", &AudioSource::loop)
      .Field("playOnAwake", &AudioSource::playOnAwake)
      .Field("volume", &AudioSource::volume)
      .Field("pitch", &AudioSource::pitch)
      .Field("spatialBlend", &AudioSource::spatialBlend)
      .Field("mute", &AudioSource::mute)
      .Field("minDistance", &AudioSource::minDistance)
      .Field("maxDistance", &AudioSource::maxDistance)
      .Operation("Play", &AudioSource::Play)
      .Operation("Stop", &AudioSource::Stop)
      .Operation("Pause", &AudioSource::Pause)
      .Operation("UnPause", &AudioSource::UnPause);
}

bool AudioSource::CanPlay(const char* what) const {
  if (isActiveAndEnabled() && system_) return true;
  Log::Warning("AudioSource on '{}': cannot {} a disabled audio source", gameObject().name(), what);
  return false;
}

void AudioSource::Play() {
  if (!CanPlay("play")) return;
  if (!clip) {  // nothing to play; one-shots already playing go on
    Release(main_);
    main_.time = 0;
    playing_ = false;
    return;
  }
  // A restart begins at 0; a stopped source begins where SetTime put it (0 unless set).
  double start = playing_ ? 0.0 : std::clamp(main_.time, 0.0, double(clip->length()));
  // Clears onBackend, so the next Sync starts the voice anew even if the same clip was playing.
  Release(main_);
  main_.clip = clip;
  main_.time = start;
  main_.fresh = world().InFrame();
  playing_ = true;
  paused_ = false;
}

// The main voice is only stopped and stays reserved for the next Play, while one-shot voices are
// destroyed with their entries.
void AudioSource::Stop() {
  Release(main_);
  main_.time = 0;
  playing_ = false;
  paused_ = false;
  if (system_)
    for (Playback& p : oneShots_)
      if (p.voice != kNoVoice) system_->backend().DestroyVoice(p.voice);
  oneShots_.clear();
}

void AudioSource::Pause() {
  if (playing_ || !oneShots_.empty()) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
  if (!CanPlay("play a one-shot on")) return;
  if (!oneShot) {
    Log::Warning("AudioSource on '{}': PlayOneShot was given no clip", gameObject().name());
    return;
  }
  Playback p;
  p.clip = oneShot;
  p.volumeScale = std::max(0.0f, volumeScale);
  p.fresh = world().InFrame();
  oneShots_.push_back(std::move(p));
}

bool AudioSource::isPlaying() const { return !paused_ && (playing_ || !oneShots_.empty()); }

void AudioSource::SetTime(float seconds) {
  // A stopped source has no main_.clip, because Release drops it, so the limit then comes from the
  // clip field.
  double len = main_.clip ? main_.clip->length() : (clip ? clip->length() : 0.0);
  main_.time = std::clamp(double(seconds), 0.0, len);
  // A playing clip jumps: it starts again on the backend from the new place.
  if (playing_ && main_.onBackend && system_) {
    system_->backend().Stop(main_.voice);
    // Makes the next Sync call Start with the new time; Update carries no position.
    main_.onBackend = false;
  }
}

void AudioSource::Release(Playback& p) {
  if (p.onBackend && system_) system_->backend().Stop(p.voice);
  p.onBackend = false;
  p.clip.reset();
}

// Leaves clips and times alone, so the next Sync creates a voice and resumes each sound where its
// clock stands.
void AudioSource::DropVoices() {
  auto drop = [this](Playback& p) {
    if (p.voice != kNoVoice && system_) system_->backend().DestroyVoice(p.voice);
    p.voice = kNoVoice;
    p.onBackend = false;
  };
  drop(main_);
  for (Playback& p : oneShots_) drop(p);
}

VoiceState AudioSource::StateFor(const Playback& p, const ListenerPose& listener, bool frozen,
                                 float masterVolume) const {
  VoiceState s;
  s.pitch = std::max(0.0f, pitch);
  // Identity with main_ is what keeps one-shots from looping.
  s.loop = &p == &main_ && loop;
  s.paused = frozen || paused_;

  float blend = Clamp01(spatialBlend);
  Vec3 local = listener.rotation.Inverse() * (transform().position() - listener.position);
  float distance = local.Length();
  float nearD = std::max(minDistance, 0.01f);
  float farD = std::max(maxDistance, nearD);
  // With distances 1 and 500, a source 4 away gets 0.25, and beyond 500 it stays at 0.002 rather
  // than reaching zero. At blend 0.5 the 0.25 becomes a factor of 0.625.
  float attenuation = nearD / Clamp(distance, nearD, farD);
  float base = mute ? 0.0f : std::max(0.0f, volume) * p.volumeScale * masterVolume;
  s.gain = base * Lerp(1.0f, attenuation, blend);

  // Blend the direction from "straight ahead" (centred) toward the real one.
  const Vec3 ahead = Vec3::Forward();
  // A source on top of the listener has no usable direction, so it counts as straight ahead and
  // the division by near zero is avoided.
  Vec3 real = distance > 1e-4f ? local / distance : ahead;
  Vec3 mixed = ahead * (1.0f - blend) + real * blend;
  // Halfway between ahead and directly behind, the two vectors cancel out; the real direction is
  // used then, as a zero vector cannot be normalized.
  s.direction = mixed.Length() > 1e-3f ? mixed.Normalized() : real;
  return s;
}

void AudioSource::Sync(Playback& p, const VoiceState& state, AudioBackend& backend) {
  // Stored before the voice check, so lastState() is current even for an unheard sound.
  p.state = state;
  if (p.voice == kNoVoice) {
    // Tried again each frame while there is no voice; a late one starts at p.time, in step with
    // the clock.
    p.voice = backend.CreateVoice();
    p.onBackend = false;
    if (p.voice == kNoVoice) return;  // no voice free: state goes on, unheard
  }
  if (!p.onBackend) {
    backend.Start(p.voice, p.clip, p.time, state);
    p.onBackend = true;
  } else {
    backend.Update(p.voice, state);
  }
}

void AudioSource::Tick(double dt, const ListenerPose& listener, bool frozen, float masterVolume,
                       AudioBackend& backend) {
  double advance = (frozen || paused_) ? 0.0 : dt * std::max(0.0f, pitch);
  auto step = [advance](Playback& p) {
    if (p.fresh) p.fresh = false;
    else p.time += advance;
  };

  if (playing_) {
    step(main_);
    double len = main_.clip ? main_.clip->length() : 0.0;
    if (len <= 0) {
      Stop();
    } else if (loop) {
      // Keeps the overshoot: 2.5 seconds into a 2-second clip becomes 0.5. The voice is not
      // restarted, since it was told to loop.
      if (main_.time >= len) main_.time = std::fmod(main_.time, len);
    } else if (main_.time >= len - kEndTolerance) {
      Release(main_);
      main_.time = 0;
      playing_ = false;
    }
  }
  if (playing_) Sync(main_, StateFor(main_, listener, frozen, masterVolume), backend);

  for (size_t i = 0; i < oneShots_.size();) {
    Playback& p = oneShots_[i];
    step(p);
    if (p.time >= p.clip->length() - kEndTolerance) {
      if (p.voice != kNoVoice) backend.DestroyVoice(p.voice);
      // The next entry moves into slot i, so i stays put, and p must not be used after this.
      oneShots_.erase(oneShots_.begin() + long(i));
      continue;
    }
    Sync(p, StateFor(p, listener, frozen, masterVolume), backend);
    ++i;
  }
  // PlayOneShot does not clear a pause, so one left over with nothing to hold would freeze the
  // next one-shot.
  if (paused_ && !playing_ && oneShots_.empty()) paused_ = false;
}

void AudioSource::OnEnabled() {
  system_ = &world().Module<AudioSystem>();
  // Must come before Play, which refuses to run without system_.
  system_->Add(this);
  if (playOnAwake && clip) Play();
}

void AudioSource::OnDisabled() {
  // Stop and DropVoices reach the backend through system_, so it is cleared last.
  Stop();
  DropVoices();
  if (system_) system_->Remove(this);
  system_ = nullptr;
}

void AudioSource::OnDestroyed() {
  // Normally OnDisabled has already let go; a source destroyed while never enabled holds nothing.
  if (system_) OnDisabled();
}

}  // namespace kerb
