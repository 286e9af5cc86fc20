// Clip playback: advancing state time, wrap modes and sampling.
#include "engine/graphics/Animation.h"

#include "engine/base/Log.h"

namespace kerb {

// Plays named clips on an object by keeping one state per clip and posing the object from the
// enabled states each frame. The states are built once from the clip list, on creation or on first
// need. Play() enables one state and disables the others, and CrossFade() adds a captured pose to
// blend away from. Each frame SampleState() advances an enabled state, evaluates its clip and
// applies the pose.
KERB_REGISTER_COMPONENT(Animation)

void Animation::Reflect(ClassBuilder<Animation>& c) {
  c.Field("clip", &Animation::clip)
      .Field("clips", &Animation::clips)
      .Field("playAutomatically", &Animation::playAutomatically)
      .Field("wrapMode", &Animation::wrapMode)
      .Operation("Play", &Animation::PlayNamed)
      .Operation("Stop", static_cast<void (Animation::*)()>(&Animation::Stop));
}

void Animation::BuildStates() {
  // Runs once, so clips put into the list afterwards get no state from here; AddClip() adds both.
  // Empty entries are skipped.
  if (statesBuilt_) return;
  statesBuilt_ = true;
  for (auto& c : clips)
    if (c) {
      AnimationState s;
      s.clip = c;
      s.name = c->name;
      states_.push_back(s);
    }
}

void Animation::OnCreate() { BuildStates(); }

void Animation::OnCloned(const Component& original, const CloneMap&) {
  // A copy keeps the original's play settings (speeds, times), not just its clips.
  const auto& o = static_cast<const Animation&>(original);
  // If the original has no states yet, the copy is left unbuilt and makes its own from its clips.
  if (o.statesBuilt_) {
    states_ = o.states_;
    statesBuilt_ = true;
  }
}

void Animation::OnEnabled() {
  BuildStates();
  // States copied from a playing original are already enabled and keep their place instead of
  // being started again.
  if (playAutomatically && !isPlaying()) Play();
}

AnimationState* Animation::GetState(const std::string& name) {
  BuildStates();
  for (auto& s : states_)
    if (s.name == name) return &s;
  return nullptr;
}

void Animation::AddClip(std::shared_ptr<AnimationClip> c, const std::string& name) {
  if (!c) return;
  BuildStates();
  std::string n = name.empty() ? c->name : name;
  // A name already in use keeps its state, with its time and speed, and only gets the new clip.
  if (AnimationState* s = GetState(n)) {
    s->clip = c;
    return;
  }
  AnimationState s;
  s.clip = c;
  s.name = n;
  states_.push_back(s);
  clips.push_back(c);
}

bool Animation::Play() {
  BuildStates();
  if (states_.empty()) return false;
  // With no default clip named, the first state plays.
  return Play(clip.empty() ? states_.front().name : clip);
}

// Leaves the state's time alone, so playing a running state again does not restart it. Any fade
// under way is dropped.
bool Animation::Play(const std::string& name) {
  AnimationState* s = GetState(name);
  if (!s) {
    Log::Warning("The animation state {} could not be played because it couldn't be found!", name);
    return false;
  }
  for (auto& o : states_)
    if (&o != s) o.enabled = false;
  s->enabled = true;
  s->weight = 1;
  fadeLength_ = 0;
  fadeFrom_.clear();
  return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength) {
  AnimationState* s = GetState(name);
  if (!s) {
    Log::Warning("The animation state {} could not be played because it couldn't be found!", name);
    return;
  }
  // Read before Play(), which enables the state. Only a state that was not running starts afresh,
  // from its end if it plays backwards.
  bool wasPlaying = s->enabled;
  Play(name);
  if (!wasPlaying) s->time = s->speed < 0 ? s->length() : 0;
  if (fadeLength > 0) {
    // Set after Play(), because Play() clears the fade. A length of 0 skips this and switches at
    // once.
    fadeFrom_ = CapturePose(s->clip->Evaluate(transform(), 0));
    fadeLength_ = fadeLength;
    fadeElapsed_ = 0;
  }
}

void Animation::Stop() {
  for (auto& s : states_) {
    s.enabled = false;
    s.time = 0;
  }
}

void Animation::Stop(const std::string& name) {
  if (AnimationState* s = GetState(name)) {
    s->enabled = false;
    s->time = 0;
  }
}

void Animation::Rewind(const std::string& name) {
  if (AnimationState* s = GetState(name)) s->time = 0;
}

bool Animation::isPlaying() const {
  for (auto& s : states_)
    if (s.enabled) return true;
  return false;
}

bool Animation::IsPlaying(const std::string& name) const {
  for (auto& s : states_)
    if (s.name == name) return s.enabled;
  return false;
}

void Animation::Sample() {
  // Neither the state's time nor the fade moves, so this can be called between frames.
  for (auto& s : states_)
    if (s.enabled) SampleState(s, false, 0);
}

void Animation::OnFrame() {
  const float dt = world().time().deltaTime();
  for (auto& s : states_)
    if (s.enabled) SampleState(s, true, dt);
}

void Animation::SampleState(AnimationState& s, bool advance, float dt) {
  if (!s.clip) return;
  // The state's own mode wins, then the component's, then the clip's; if all are Default the clip
  // plays once.
  WrapMode mode = s.wrapMode != WrapMode::Default ? s.wrapMode : (wrapMode != WrapMode::Default ? wrapMode : s.clip->wrapMode);
  if (mode == WrapMode::Default) mode = WrapMode::Once;
  if (advance) s.time += dt * s.speed;
  const float len = s.clip->length;
  bool finished = false;
  float sampleAt;
  // A step of 0, as when paused, does not count as running off an end. For a 2 s clip at 1.95 s, a
  // step of 0.1 gives 2.05, so the pose at 2 is shown and the state finishes.
  if (mode == WrapMode::Once && (s.time >= len || s.time <= 0) && advance && dt * s.speed != 0) {
    // Ran off either end: show that end, then stop and rewind.
    sampleAt = s.time >= len ? len : 0;
    // Only the end that the state is moving towards finishes it.
    finished = (s.speed > 0 && s.time >= len) || (s.speed < 0 && s.time <= 0);
  } else {
    sampleAt = s.clip->WrapTime(s.time, mode);
  }
  Pose pose = s.clip->Evaluate(transform(), sampleAt);
  if (fadeLength_ > 0 && !fadeFrom_.empty()) {
    // For a 0.3 s fade and frames of 0.1 s the fraction passed on is about 1/3, then 2/3, then 1,
    // after which the captured pose is dropped.
    fadeElapsed_ += dt;
    ApplyPose(pose, &fadeFrom_, fadeElapsed_ / fadeLength_);
    if (fadeElapsed_ >= fadeLength_) {
      fadeLength_ = 0;
      fadeFrom_.clear();
    }
  } else {
    ApplyPose(pose);
  }
  // Comes after the pose is applied, so the object stays in the end pose while the state is
  // rewound for the next Play().
  if (finished) {
    s.enabled = false;
    s.time = 0;
  }
}

}  // namespace kerb
