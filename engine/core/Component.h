// The base of every behaviour: the hooks the engine calls, the enabled switch, timed
// routines and delayed calls.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Contact.h"
#include "engine/core/Reflection.h"
#include "engine/core/Ref.h"
#include "engine/core/Routine.h"

namespace kerb {

class GameObject;
class Transform;
class World;
class Collider;

class Component : public Tracked {
 public:
  Component() = default;
  ~Component() override;

  virtual const ComponentClass& Class() const = 0;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  World& world() const;
  const std::string& tag() const;
  bool CompareTag(const std::string& t) const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // Enabled, on an object that is active in the hierarchy, and not being destroyed.
  bool isActiveAndEnabled() const;
  // Moves on whenever a component is enabled or disabled, an object wakes or sleeps in the
  // hierarchy or changes its layer: caches of what is shown compare against it.
  static uint64_t ActivityChanges() { return activityChanges_.load(std::memory_order_relaxed); }
  static void NoteActivityChange() { activityChanges_.fetch_add(1, std::memory_order_relaxed); }

  // ----- hooks (all optional) -----
  virtual void OnCreate() {}
  virtual void OnStart() {}
  virtual void OnFrame() { SkipHook(kFrameHook); }
  virtual void OnPhysicsStep() { SkipHook(kPhysicsStepHook); }
  virtual void OnLateFrame() { SkipHook(kLateFrameHook); }
  virtual void OnEnabled() {}
  virtual void OnDisabled() {}
  virtual void OnContactBegin(const Contact&) {}
  virtual void OnTriggerEnter(Collider&) {}
  virtual void OnTriggerStay(Collider&) {}
  virtual void OnTriggerExit(Collider&) {}
  virtual void OnVisible() {}
  virtual void OnInvisible() {}
  virtual void OnDestroyed() {}
  // After a scene or template file set the settings: fails with what is wrong with them
  // ("size: ..."); the load then fails with the file, object and component named.
  virtual Result<void> CheckSettings() const { return Ok(); }
  // After a template copy got its settings: copy run-time state that is not a setting.
  virtual void OnCloned(const Component& /*original*/, const CloneMap& /*map*/) {}

  // ----- routines -----
  // Runs the routine at once up to its first wait. Stopped when this component is destroyed
  // or its object deactivated; disabling the component alone does not stop it.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle h);
  void StopAllRoutines();
  bool IsRoutineRunning(RoutineHandle h) const;

  // Delayed calls: run `fn` once after `seconds` of game time; cancel by name.
  void Invoke(const std::string& name, float seconds, std::function<void()> fn);
  // Runs `fn` after `delay`, then every `period` seconds until cancelled.
  void InvokeRepeating(const std::string& name, float delay, float period, std::function<void()> fn);
  void CancelInvoke(const std::string& name);
  void CancelInvoke();
  bool IsInvoking(const std::string& name) const;

  // ----- finding other components -----
  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  // Engine state (not for game code).
  bool created() const { return created_; }
  bool started() const { return started_; }
  bool destroying() const { return destroying_; }
  // The per-frame hooks, and whether this component's class leaves one empty (learnt when the
  // empty base hook first runs on it or on another of its exact class): the world then leaves
  // it out of that pass.
  enum Hook : unsigned { kFrameHook = 0, kPhysicsStepHook = 1, kLateFrameHook = 2, kHookCount = 3 };
  bool SkipsHook(Hook h) const { return (skippedHooks_ >> h) & 1u; }
  // Takes up what other components of its exact class learnt (a class named by a base's
  // KERB_COMPONENT only learns for itself).
  void LearnSkippedHooks();

 private:
  static inline std::atomic<uint64_t> activityChanges_{0};
  void SkipHook(Hook h);
  friend class GameObject;
  friend class World;
  friend class ObjectFactory;
  GameObject* object_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;    // OnCreate has run
  bool started_ = false;    // OnStart has run
  bool destroying_ = false; // Destroy was called
  bool dead_ = false;       // OnDestroyed has run
  bool startQueued_ = false;
  bool enabledNotified_ = false;  // OnEnabled has run without a matching OnDisabled
  unsigned char skippedHooks_ = 0;
};

}  // namespace kerb
