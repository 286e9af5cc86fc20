// The animation controller: parameters (bool, float, int, trigger), named states each playing
// a clip or holding a pose, transitions taken when their conditions hold, and cross-fades that
// blend from the current pose into a state. Values a state does not animate return to the
// object's rest pose (as it stood when the controller started).
#pragma once

#include <map>
#include <set>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Record.h"
#include "engine/graphics/AnimationClip.h"

namespace kerb {

enum class AnimatorParameterType { Float, Int, Bool, Trigger };
KERB_ENUM_NAMES(AnimatorParameterType, {"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3})
enum class AnimatorConditionMode { If, IfNot, Greater, Less, Equals, NotEqual };
KERB_ENUM_NAMES(AnimatorConditionMode, {"If", 0}, {"IfNot", 1}, {"Greater", 2}, {"Less", 3}, {"Equals", 4},
                {"NotEqual", 5})

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Bool;
  float defaultValue = 0;  // bools and triggers: non-zero is true
};

struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0;
};

struct AnimatorTransition {
  std::string from;  // a state name, or "Any"
  std::string to;
  std::vector<AnimatorCondition> conditions;
  float duration = 0.25f;  // seconds
  bool hasExitTime = false;
  float exitTime = 1;      // normalized time of the source state
};

struct AnimatorState {
  std::string name;
  std::string motion;                  // a clip of the controller's "clips" by name
  std::shared_ptr<AnimationClip> clip; // or an inline clip / pose; neither: the rest pose
  float speed = 1;
};

KERB_RECORD(AnimatorParameter, "AnimatorParameter")
KERB_RECORD(AnimatorCondition, "AnimatorCondition")
KERB_RECORD(AnimatorTransition, "AnimatorTransition")
KERB_RECORD(AnimatorState, "AnimatorState")

class Animator : public Component {
  KERB_COMPONENT(Animator)
 public:
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;
  std::vector<std::shared_ptr<AnimationClip>> clips;
  std::string defaultState;  // empty: the first state
  float speed = 1;

  static void Reflect(ClassBuilder<Animator>& c);

  // ----- parameters (an unknown name is logged once and ignored) -----
  void SetBool(const std::string& name, bool v);
  bool GetBool(const std::string& name) const;
  void SetFloat(const std::string& name, float v);
  float GetFloat(const std::string& name) const;
  void SetInteger(const std::string& name, int v);
  int GetInteger(const std::string& name) const;
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool HasParameter(const std::string& name) const;

  // ----- states -----
  // Jumps to the state at a normalized time, without blending.
  void Play(const std::string& state, float normalizedTime = 0);
  // Blends into the state over a duration given as a fraction of the current state's length.
  void CrossFade(const std::string& state, float normalizedDuration, float normalizedTimeOffset = 0);
  // Blends into the state over `seconds`.
  void CrossFadeInFixedTime(const std::string& state, float seconds, float timeOffset = 0);
  const std::string& currentStateName() const;
  bool IsInState(const std::string& name) const { return currentStateName() == name; }
  bool IsInTransition() const { return fadeDuration_ > 0; }
  float currentStateTime() const { return stateTime_; }
  float currentStateNormalizedTime() const;
  bool HasState(const std::string& name) const { return FindState(name) >= 0; }

  // Advances by dt (OnFrame does this each frame with the scaled frame time).
  void Update(float dt);

  void OnStart() override;
  void OnFrame() override;

 private:
  struct Value {
    AnimatorParameterType type = AnimatorParameterType::Bool;
    float number = 0;
  };
  void Init();
  int FindState(const std::string& name) const;
  const AnimationClip* ClipOf(int state) const;
  float StateLength(int state) const;
  Pose StatePose(int state, float time);
  void StartTransition(int to, float seconds, float timeOffset);
  bool ConditionsHold(const AnimatorTransition& t) const;
  Value* FindValue(const std::string& name, AnimatorParameterType type, bool warn);
  bool ReadValue(const std::string& name, Value& out) const;

  bool initialized_ = false;
  std::map<std::string, Value> values_;
  mutable std::set<std::string> warned_;
  std::vector<std::shared_ptr<AnimationClip>> resolved_;  // per state
  Pose rest_;
  int current_ = -1;
  float stateTime_ = 0;
  Pose fadeFrom_;
  float fadeDuration_ = 0, fadeElapsed_ = 0;
};

}  // namespace kerb
