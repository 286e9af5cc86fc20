// Controller parameters, transitions and cross-fades, and the scene-file form of its records.
#include "engine/graphics/Animator.h"

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include <cmath>
#include <limits>
#include "engine/graphics/Animation.h"

namespace kerb {

KERB_REGISTER_COMPONENT(Animator)

namespace {

// The animator's records word a bad value as `parameter "name" must be a text`: the record,
// the key, then what the readers below say.
template <class E>
Result<void> ReadEnum(E& out, const Json& v, LoadContext&) {
  if (v.is_string())
    for (auto& [n, e] : EnumNames<E>())
      if (n == v.get<std::string>()) {
        out = static_cast<E>(e);
        return Ok();
      }
  // Nothing matched exactly, so the accepted names are collected from the enum's own table and the
  // message follows any change to it.
  std::string all;
  for (auto& [n, e] : EnumNames<E>()) all += (all.empty() ? "" : ", ") + n;
  return Fail("must be one of " + all);
}

// Bools count as 1 and 0, so a bool parameter's default may be written as true.
Result<void> ReadNumber(float& out, const Json& v, LoadContext&) {
  if (v.is_boolean()) {
    out = v.get<bool>() ? 1.0f : 0.0f;
    return Ok();
  }
  if (!v.is_number()) return Fail("must be a number");
  const double x = v.get<double>();
  // Checked while still a double, because converting a value beyond float's range is undefined.
  // 1e39 is refused here while 1e38 passes; the negated comparison also refuses NaN.
  if (!(std::fabs(x) <= std::numeric_limits<float>::max())) return Fail("is too large");
  out = static_cast<float>(x);
  return Ok();
}

Result<void> ReadText(std::string& out, const Json& v, LoadContext&) {
  if (!v.is_string()) return Fail("must be a text");
  out = v.get<std::string>();
  return Ok();
}

Result<void> ReadBool(bool& out, const Json& v, LoadContext&) {
  if (!v.is_boolean()) return Fail("must be a bool");
  out = v.get<bool>();
  return Ok();
}

Result<void> ReadPose(const Json& j, const std::string& name, std::shared_ptr<AnimationClip>& out) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  clip->wrapMode = WrapMode::ClampForever;
  // A single pose object is treated as a list of one, so a state can pose either one object or
  // several children.
  const Json list = j.is_array() ? j : Json::array({j});
  for (const Json& p : list) {
    if (!p.is_object()) return Fail("a pose is {\"path\", \"position\", \"rotation\", \"scale\"}");
    std::string path;
    // The path is read in a pass of its own because the curves in the second pass need it,
    // wherever it stands among the keys.
    for (auto& [k, v] : p.items()) {
      if (k != "path") continue;
      if (!v.is_string()) return Fail("pose \"path\" must be a text");
      path = v.get<std::string>();
    }
    for (auto& [k, v] : p.items()) {
      if (k == "path") continue;
      AnimatedProperty prop;
      if (k == "position") prop = AnimatedProperty::Position;
      else if (k == "rotation") prop = AnimatedProperty::Rotation;
      else if (k == "scale") prop = AnimatedProperty::Scale;
      else return Fail("unknown pose key '" + k + "'");
      Vec3 val;
      if (Result<void> r = LoadFloats(v, &val.x, 3, 3, "[x, y, z]"); !r) return r.Prefixed("pose " + k + ": ");
      // Each value becomes one key at time 0, so the clip keeps length 0. Naming the same path and
      // property again replaces the earlier value.
      clip->SetCurve(path, prop, {{0, val}});
    }
  }
  out = clip;
  return Ok();
}

}  // namespace

KERB_DEFINE_RECORD(AnimatorParameter)
void DescribeRecord(RecordBuilder<AnimatorParameter>& r) {
  r.NotAnObject(R"(a parameter is {"name", "type", "default"})")
      .UnknownKey("unknown parameter key '{key}'")
      .BadValue(R"(parameter "{key}" {error})")
      .Field("name", &AnimatorParameter::name, ReadText)
      .Field("type", &AnimatorParameter::type, ReadEnum<AnimatorParameterType>)
      .Field("default", &AnimatorParameter::defaultValue, ReadNumber)
      .Check([](const AnimatorParameter& p) -> Result<void> {
        if (p.name.empty()) return Fail(R"(a parameter needs a "name")");
        return Ok();
      });
}

KERB_DEFINE_RECORD(AnimatorCondition)
void DescribeRecord(RecordBuilder<AnimatorCondition>& r) {
  r.NotAnObject(R"(a condition is {"parameter", "mode", "threshold"})")
      .UnknownKey("unknown condition key '{key}'")
      .BadValue(R"(condition "{key}" {error})")
      .Field("parameter", &AnimatorCondition::parameter, ReadText)
      .Field("mode", &AnimatorCondition::mode, ReadEnum<AnimatorConditionMode>)
      .Field("threshold", &AnimatorCondition::threshold, ReadNumber);
}

KERB_DEFINE_RECORD(AnimatorTransition)
void DescribeRecord(RecordBuilder<AnimatorTransition>& r) {
  r.NotAnObject(R"(a transition is {"from", "to", "conditions", "duration", ...})")
      .UnknownKey("unknown transition key '{key}'")
      .BadValue(R"(transition "{key}" {error})")
      .Field("from", &AnimatorTransition::from, ReadText)
      .Field("to", &AnimatorTransition::to, ReadText)
      .Nested("conditions", &AnimatorTransition::conditions)
      .Field("duration", &AnimatorTransition::duration, ReadNumber)
      .Field("hasExitTime", &AnimatorTransition::hasExitTime, ReadBool)
      .Field("exitTime", &AnimatorTransition::exitTime, ReadNumber)
      .Check([](const AnimatorTransition& t) -> Result<void> {
        if (t.to.empty()) return Fail(R"(a transition needs a "to" state)");
        return Ok();
      });
}

KERB_DEFINE_RECORD(AnimatorState)
void DescribeRecord(RecordBuilder<AnimatorState>& r) {
  r.NotAnObject(R"(a state is {"name", "motion" | "clip" | "pose", "speed"})")
      .UnknownKey("unknown state key '{key}'")
      .BadValue(R"(state "{key}" {error})")
      .Field("name", &AnimatorState::name, ReadText)
      .Field("motion", &AnimatorState::motion, ReadText)
      .Field("speed", &AnimatorState::speed, ReadNumber)
      .Nested("clip", &AnimatorState::clip)
      // A pose held by the state: a one-key clip named after it.
      .Key("pose", [](AnimatorState& v, const Json& pose, const Json& state, LoadContext&) {
        // The name is taken from the state's raw JSON rather than from `v`, so it does not matter
        // whether the "name" field has been read yet. The result goes into the same member as an
        // inline "clip".
        const Json* name = state.contains("name") ? &state["name"] : nullptr;
        return ReadPose(pose, name && name->is_string() ? name->get<std::string>() : "", v.clip);
      })
      .Check([](const AnimatorState& s) -> Result<void> {
        if (s.name.empty()) return Fail(R"(a state needs a "name")");
        return Ok();
      });
}

void Animator::Reflect(ClassBuilder<Animator>& c) {
  c.Field("parameters", &Animator::parameters)
      .Field("states", &Animator::states)
      .Field("transitions", &Animator::transitions)
      .Field("clips", &Animator::clips)
      .Field("defaultState", &Animator::defaultState)
      .Field("speed", &Animator::speed);
}

void Animator::Init() {
  // Setup runs once, on whichever comes first: OnStart, Update, a parameter setter, Play or a
  // cross-fade. Setting a parameter before OnStart is therefore kept, since the later call returns
  // here. Changes to parameters, states or clips after this point are not resolved again.
  if (initialized_) return;
  initialized_ = true;
  for (const AnimatorParameter& p : parameters) values_[p.name] = {p.type, p.defaultValue};
  const Animation* legacy = GetComponent<Animation>();
  resolved_.clear();
  for (const AnimatorState& s : states) {
    std::shared_ptr<AnimationClip> clip = s.clip;
    // An inline clip or pose takes precedence over "motion". A motion name is searched among the
    // controller's own clips first, then among those of an Animation component on the same object.
    // Within one list the last clip of that name wins.
    if (!clip && !s.motion.empty()) {
      for (auto& c : clips)
        if (c && c->name == s.motion) clip = c;
      if (!clip && legacy)
        for (auto& c : legacy->clips)
          if (c && c->name == s.motion) clip = c;
      if (!clip) Log::Warning("Animator on '{}': state '{}' names the missing clip '{}'", gameObject().name(), s.name, s.motion);
    }
    // Pushed even when null, so that resolved_ and states share the same indices; ClipOf depends
    // on it.
    resolved_.push_back(clip);
  }
  // The rest pose covers everything any state animates.
  Pose all;
  // Evaluating at time 0 only serves to list which transforms and properties the clips touch. The
  // sampled values are thrown away when CapturePose reads the real ones below.
  for (auto& clip : resolved_)
    if (clip)
      for (const PoseValue& v : clip->Evaluate(transform(), 0)) {
        bool dup = false;
        // A property animated by several states is listed once, so each value is captured and
        // written a single time per update.
        for (const PoseValue& a : all) dup = dup || (a.transform == v.transform && a.property == v.property);
        if (!dup) all.push_back(v);
      }
  // This has to happen before the first ApplyPose, or an animated pose would be remembered as the
  // rest pose.
  rest_ = CapturePose(all);
  current_ = defaultState.empty() ? (states.empty() ? -1 : 0) : FindState(defaultState);
  // An unknown default state falls back to the first one, so current_ stays -1 only when there are
  // no states at all, and Update then does nothing.
  if (current_ < 0 && !states.empty()) current_ = 0;
  stateTime_ = 0;
}

void Animator::OnStart() { Init(); }

void Animator::OnFrame() { Update(world().time().deltaTime()); }

int Animator::FindState(const std::string& name) const {
  // With duplicate names the first state is the one found; the others can't be reached by name.
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == name) return static_cast<int>(i);
  return -1;
}

const AnimationClip* Animator::ClipOf(int state) const {
  // Checked against resolved_ rather than states, so a state added after Init, or any query before
  // it, yields no clip instead of reading out of bounds.
  if (state < 0 || state >= static_cast<int>(resolved_.size())) return nullptr;
  return resolved_[state].get();
}

float Animator::StateLength(int state) const {
  const AnimationClip* c = ClipOf(state);
  return c ? c->length : 0;
}

const std::string& Animator::currentStateName() const {
  // A static string, because the method returns a reference and needs something that outlives the
  // call when there is no current state.
  static const std::string kNone;
  return current_ >= 0 && current_ < static_cast<int>(states.size()) ? states[current_].name : kNone;
}

float Animator::currentStateNormalizedTime() const {
  float len = StateLength(current_);
  // Not wrapped, so it keeps counting through loops: 3 seconds into a 2 second clip gives 1.5. An
  // exit time of 1.5 thus means halfway through the second pass. States without length read as 0.
  return len > 0 ? stateTime_ / len : 0;
}

Animator::Value* Animator::FindValue(const std::string& name, AnimatorParameterType type, bool warn) {
  // Fills values_ before the lookup, so setters work before OnStart. The returned pointer refers
  // to the map's own entry, and writing through it changes the parameter.
  Init();
  auto it = values_.find(name);
  // The type must match the setter's, except that SetBool may also write a trigger. A mismatch is
  // handled like an unknown name: null, and a warning only the first time for that name.
  bool ok = it != values_.end() &&
            (it->second.type == type || (type == AnimatorParameterType::Bool && it->second.type == AnimatorParameterType::Trigger));
  if (!ok) {
    if (warn && warned_.insert(name).second)
      Log::Warning("Animator on '{}': parameter '{}' does not exist", gameObject().name(), name);
    return nullptr;
  }
  return &it->second;
}

bool Animator::ReadValue(const std::string& name, Value& out) const {
  // Reading is const and cannot run Init, which is why there is a separate path for the time
  // before it. The parameter's type is not checked here, so any getter can read any parameter as
  // its number.
  if (auto it = values_.find(name); it != values_.end()) {
    out = it->second;
    return true;
  }
  // Before the controller starts, parameters read as their defaults.
  for (const AnimatorParameter& p : parameters)
    if (p.name == name && !initialized_) {
      out = {p.type, p.defaultValue};
      return true;
    }
  return false;
}

void Animator::SetBool(const std::string& n, bool v) {
  if (Value* p = FindValue(n, AnimatorParameterType::Bool, true)) p->number = v ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& n) const {
  Value v{};
  return ReadValue(n, v) && v.number != 0;
}
void Animator::SetFloat(const std::string& n, float v) {
  if (Value* p = FindValue(n, AnimatorParameterType::Float, true)) p->number = v;
}
float Animator::GetFloat(const std::string& n) const {
  Value v{};
  return ReadValue(n, v) ? v.number : 0.0f;
}
void Animator::SetInteger(const std::string& n, int v) {
  // Every type shares one float, so integers are exact up to 16777216.
  if (Value* p = FindValue(n, AnimatorParameterType::Int, true)) p->number = static_cast<float>(v);
}
int Animator::GetInteger(const std::string& n) const {
  Value v{};
  // The conversion drops the fraction, so a Float parameter of 2.9 reads as 2.
  return ReadValue(n, v) ? static_cast<int>(v.number) : 0;
}
void Animator::SetTrigger(const std::string& n) {
  if (Value* p = FindValue(n, AnimatorParameterType::Trigger, true)) p->number = 1;
}
void Animator::ResetTrigger(const std::string& n) {
  if (Value* p = FindValue(n, AnimatorParameterType::Trigger, true)) p->number = 0;
}
bool Animator::HasParameter(const std::string& n) const {
  // Searches the declared list rather than values_, so the answer does not depend on whether Init
  // has run.
  for (const AnimatorParameter& p : parameters)
    if (p.name == n) return true;
  return false;
}

void Animator::Play(const std::string& state, float normalizedTime) {
  Init();
  int i = FindState(state);
  if (i < 0) {
    Log::Warning("Animator on '{}': no state '{}' to play", gameObject().name(), state);
    return;
  }
  current_ = i;
  // A normalized time of 0.5 in a 2 second state starts it at 1 second. A state without length
  // starts at 0.
  stateTime_ = normalizedTime * StateLength(i);
  // Ends any running fade, so the next Update writes the new state at full weight. Nothing is
  // written to the transforms until then.
  fadeDuration_ = 0;
  fadeFrom_.clear();
}

void Animator::CrossFade(const std::string& state, float normalizedDuration, float normalizedTimeOffset) {
  Init();
  int i = FindState(state);
  if (i < 0) {
    Log::Warning("Animator on '{}': no state '{}' to cross-fade to", gameObject().name(), state);
    return;
  }
  // The duration is scaled by the state being left and the offset by the one being entered, so
  // both are computed before current_ changes. Going from a 2 second to a 4 second state with 0.25
  // and 0.5 fades for 0.5 seconds and starts 2 seconds in. If the current state has no length, the
  // switch is immediate.
  StartTransition(i, normalizedDuration * StateLength(current_), normalizedTimeOffset * StateLength(i));
}

void Animator::CrossFadeInFixedTime(const std::string& state, float seconds, float timeOffset) {
  Init();
  int i = FindState(state);
  if (i < 0) {
    Log::Warning("Animator on '{}': no state '{}' to cross-fade to", gameObject().name(), state);
    return;
  }
  StartTransition(i, seconds, timeOffset);
}

void Animator::StartTransition(int to, float seconds, float timeOffset) {
  // Captures what the transforms hold right now, not the old state's pose. A fade that interrupts
  // another therefore continues from the half-blended values without a jump. Using rest_ as the
  // pattern covers everything either state can write.
  fadeFrom_ = CapturePose(rest_);
  current_ = to;
  stateTime_ = timeOffset;
  // A duration of 0 means no fade, both to Update and to IsInTransition, so negative values are
  // brought to 0.
  fadeDuration_ = std::max(seconds, 0.0f);
  fadeElapsed_ = 0;
}

bool Animator::ConditionsHold(const AnimatorTransition& t) const {
  for (const AnimatorCondition& c : t.conditions) {
    Value v{};
    // All conditions must hold, and one that names an unknown parameter blocks the transition.
    if (!ReadValue(c.parameter, v)) return false;
    const float x = v.number;
    switch (c.mode) {
      case AnimatorConditionMode::If: if (x == 0) return false; break;
      case AnimatorConditionMode::IfNot: if (x != 0) return false; break;
      case AnimatorConditionMode::Greater: if (!(x > c.threshold)) return false; break;
      case AnimatorConditionMode::Less: if (!(x < c.threshold)) return false; break;
      case AnimatorConditionMode::Equals: if (x != c.threshold) return false; break;
      case AnimatorConditionMode::NotEqual: if (x == c.threshold) return false; break;
    }
  }
  // The exit time is an extra demand on top of the conditions: once the state has played that far,
  // the test stays true while time moves on.
  if (t.hasExitTime && currentStateNormalizedTime() < t.exitTime) return false;
  // A transition with neither conditions nor an exit time is never taken by itself; otherwise it
  // would fire on the first update.
  return !t.conditions.empty() || t.hasExitTime;
}

Pose Animator::StatePose(int state, float time) {
  // Starting from the rest pose is what returns values to rest when the new state does not animate
  // them, even if the previous one did.
  Pose pose = rest_;
  const AnimationClip* clip = ClipOf(state);
  if (!clip) return pose;
  // Only Loop and PingPong repeat. Once and Default are held at the end like ClampForever, so a
  // finished state keeps its last pose until a transition leaves it.
  WrapMode mode = clip->wrapMode == WrapMode::Loop || clip->wrapMode == WrapMode::PingPong ? clip->wrapMode
                                                                                            : WrapMode::ClampForever;
  // Only entries already in the rest pose are overwritten. A child that first appears after Init
  // has no rest value and is not animated.
  for (const PoseValue& v : clip->Evaluate(transform(), clip->WrapTime(time, mode)))
    for (PoseValue& r : pose)
      if (r.transform == v.transform && r.property == v.property) r = v;
  return pose;
}

void Animator::Update(float dt) {
  Init();
  if (current_ < 0) return;
  // The animator's speed scales both the clip time and the fade, whereas the state's own speed
  // affects only its clip time.
  dt *= speed;
  stateTime_ += dt * states[current_].speed;
  // Transitions are not tested during a fade. A trigger set meanwhile stays set and can be taken
  // once the fade is over.
  if (fadeDuration_ > 0) {
    fadeElapsed_ += dt;
  } else {
    for (const AnimatorTransition& t : transitions) {
      // "Any" leaves out the state already playing, or a condition that stays true would restart
      // it again and again.
      bool fromHere = t.from == "Any" ? t.to != currentStateName() : t.from == currentStateName();
      if (!fromHere || !ConditionsHold(t)) continue;
      int to = FindState(t.to);
      // Checked before the triggers are cleared, so a transition to an unknown state does not use
      // them up and later ones can still match.
      if (to < 0) continue;
      for (const AnimatorCondition& c : t.conditions)
        if (auto it = values_.find(c.parameter); it != values_.end() && it->second.type == AnimatorParameterType::Trigger)
          it->second.number = 0;
      StartTransition(to, t.duration, 0);
      // The first match in list order wins, and at most one transition starts per update.
      break;
    }
  }
  // Sampled after the transitions, so a state entered just now is already the target. With a fade
  // its weight is still 0 in this update; with a duration of 0 it is shown in full at once.
  Pose target = StatePose(current_, stateTime_);
  if (fadeDuration_ > 0) {
    // 0.1 seconds into a 0.25 second fade gives a weight of 0.4. The last step may overshoot 1,
    // which ApplyPose clamps.
    ApplyPose(target, &fadeFrom_, fadeElapsed_ / fadeDuration_);
    if (fadeElapsed_ >= fadeDuration_) {
      // Done only after the pose is applied, since the blend still needs fadeFrom_. From the next
      // update on, transitions are tested again.
      fadeDuration_ = 0;
      fadeFrom_.clear();
    }
  } else {
    ApplyPose(target);
  }
}

}  // namespace kerb
