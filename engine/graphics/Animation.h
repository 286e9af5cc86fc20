// The legacy-style animation player: named clips with a default one, each played through a
// state that holds its time, speed (negative plays backwards) and wrap mode. Playing clips are
// sampled onto the object and its children every frame.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/AnimationClip.h"

namespace kerb {

class AnimationState {
 public:
  std::shared_ptr<AnimationClip> clip;
  std::string name;
  float time = 0;    // seconds; may lie outside the clip while looping
  float speed = 1;   // negative plays backwards
  float weight = 1;
  WrapMode wrapMode = WrapMode::Default;  // Default: the clip's own
  bool enabled = false;  // playing

  float length() const { return clip ? clip->length : 0; }
  float normalizedTime() const { return length() > 0 ? time / length() : 0; }
  void SetNormalizedTime(float t) { time = t * length(); }
};

class Animation : public Component {
  KERB_COMPONENT(Animation)
 public:
  std::string clip;  // the default clip's name; empty: the first clip
  std::vector<std::shared_ptr<AnimationClip>> clips;
  bool playAutomatically = true;
  WrapMode wrapMode = WrapMode::Default;  // used by clips whose state says Default

  static void Reflect(ClassBuilder<Animation>& c);

  // The state of a clip by name; null if there is no such clip.
  AnimationState* GetState(const std::string& name);
  AnimationState* operator[](const std::string& name) { return GetState(name); }
  const std::vector<AnimationState>& states() const { return states_; }
  void AddClip(std::shared_ptr<AnimationClip> c, const std::string& name = "");
  int GetClipCount() const { return static_cast<int>(states_.size()); }

  // Plays the default clip, stopping others; false if there is none.
  bool Play();
  // Plays the named clip from its state's current time, stopping the others; false (and a
  // log line) if the clip is missing.
  bool Play(const std::string& name);
  // For wired calls: Play(name).
  void PlayNamed(std::string name) { Play(name); }
  // Fades from the current pose into the named clip over `fadeLength` seconds.
  void CrossFade(const std::string& name, float fadeLength = 0.3f);
  void Stop();
  void Stop(const std::string& name);
  void Rewind(const std::string& name);
  bool isPlaying() const;
  bool IsPlaying(const std::string& name) const;
  // Applies the playing states' current time without advancing it.
  void Sample();

  void OnCreate() override;
  void OnEnabled() override;
  void OnFrame() override;
  void OnCloned(const Component& original, const CloneMap& map) override;

 private:
  void BuildStates();
  void SampleState(AnimationState& s, bool advance, float dt);
  std::vector<AnimationState> states_;
  bool statesBuilt_ = false;
  Pose fadeFrom_;
  float fadeLength_ = 0, fadeElapsed_ = 0;
};

}  // namespace kerb
