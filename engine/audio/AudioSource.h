// A sound emitter on an object: one clip that plays (once or looping), plus any number of
// one-shots laid over it. Its place is its object's position; its playback advances in game
// time, so a paused game pauses it and every run hears the same thing at the same frame.
#pragma once

#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace kerb {

class AudioSystem;
struct ListenerPose;

class AudioSource : public Component {
  KERB_COMPONENT(AudioSource)

 public:
  AudioClipPtr clip;
  bool loop = false;
  // Plays `clip` whenever the source becomes enabled (scene start, re-activation).
  bool playOnAwake = true;
  float volume = 1.0f;
  // 1 is the clip's own speed; 2 plays twice as fast (an octave up). Below 0 counts as 0.
  float pitch = 1.0f;
  // 0: plain two-dimensional sound, the same everywhere; 1: fully placed in the world.
  float spatialBlend = 0.0f;
  bool mute = false;
  // Full volume up to minDistance, then falling as minDistance / distance until maxDistance.
  float minDistance = 1.0f;
  float maxDistance = 500.0f;

  static void Reflect(ClassBuilder<AudioSource>& c);

  // Starts `clip` from the beginning (also when it is already playing). Does nothing without a
  // clip or on a disabled source.
  void Play();
  // Ends the clip and every one-shot.
  void Stop();
  // Holds the clip (and one-shots) where they are; UnPause (or Play, from the start) goes on.
  void Pause();
  void UnPause();
  // Lays `oneShot` over whatever plays, at volume x volumeScale; it ends by itself and is never
  // looped. Loop, pitch, position and mute of the source apply to it too.
  void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);

  // True while the clip or a one-shot is playing (not while paused).
  bool isPlaying() const;
  bool isPaused() const { return paused_; }
  // True while the clip itself (not a one-shot) plays.
  bool clipPlaying() const { return playing_ && !paused_; }
  int oneShotsPlaying() const { return int(oneShots_.size()); }
  // Seconds into the clip.
  float time() const { return float(main_.time); }
  void SetTime(float seconds);
  // What the backend was last told for the clip (gain with distance, volume and mute applied).
  const VoiceState& lastState() const { return main_.state; }
  VoiceId voice() const { return main_.voice; }

  void OnEnabled() override;
  void OnDisabled() override;
  void OnDestroyed() override;

 private:
  friend class AudioSystem;
  struct Playback {
    AudioClipPtr clip;
    double time = 0;
    float volumeScale = 1;
    VoiceId voice = kNoVoice;
    bool onBackend = false;  // started on the current voice
    bool fresh = false;      // started during this frame: its first advance is next frame
    VoiceState state;
  };

  bool CanPlay(const char* what) const;
  // Called by the AudioSystem once a frame: advance by `dt` game seconds, then tell the backend.
  void Tick(double dt, const ListenerPose& listener, bool frozen, float masterVolume, AudioBackend& backend);
  // Forgets every voice (the backend is going away) so playback restarts on the next one.
  void DropVoices();
  void Release(Playback& p);
  VoiceState StateFor(const Playback& p, const ListenerPose& listener, bool frozen, float masterVolume) const;
  void Sync(Playback& p, const VoiceState& state, AudioBackend& backend);

  AudioSystem* system_ = nullptr;
  Playback main_;
  bool playing_ = false;
  bool paused_ = false;
  std::vector<Playback> oneShots_;
};

}  // namespace kerb
