// Component state switches, routines and delayed calls.
#include "engine/core/Component.h"

#include <typeinfo>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace kerb {

// Carries out a component's requests through its object and that object's world. SetEnabled
// changes the flag here and leaves activation to the world, while routines and delayed calls go to
// the world's routine store, delayed calls under a name. Empty per-frame hooks are noted on the
// component and, where possible, on its class. Most calls need object_ to be set.
Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }
World& Component::world() const { return object_->world(); }
const std::string& Component::tag() const { return object_->tag(); }
bool Component::CompareTag(const std::string& t) const { return object_->CompareTag(t); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  NoteActivityChange();
  // The flag and the change counter have already moved; an object that is not adopted or not
  // active gets no activation call here.
  if (!object_->adopted_ || !object_->activeInHierarchy_ || destroying_) return;
  if (on)
    world().ActivateComponent(*this);
  else
    world().DeactivateComponent(*this, false);
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && !dead_ && object_->activeInHierarchy_;
}

void Component::SkipHook(Hook h) {
  if (SkipsHook(h)) return;
  skippedHooks_ = static_cast<unsigned char>(skippedHooks_ | (1u << h));
  // Every object of the same dynamic class runs the same hook: the class learns it too.
  const ComponentClass& cls = Class();
  // A class entry inherited from a base also stands for other types, which may override the hook,
  // so only an exact match may share. fetch_or keeps bits set by other threads.
  if (cls.type == typeid(*this)) cls.skippedHooks.fetch_or(static_cast<unsigned char>(1u << h), std::memory_order_relaxed);
  if (object_) world().HookListsChanged();
}

void Component::LearnSkippedHooks() {
  const ComponentClass& cls = Class();
  const unsigned char learnt = cls.skippedHooks.load(std::memory_order_relaxed);
  if ((skippedHooks_ | learnt) != skippedHooks_ && cls.type == typeid(*this))
    skippedHooks_ = static_cast<unsigned char>(skippedHooks_ | learnt);
}

RoutineHandle Component::StartRoutine(Routine routine) {
  if (dead_ || !object_->activeInHierarchy_) return {};  // an inactive object runs no routines
  return world().routines().Start(*this, std::move(routine));
}

void Component::StopRoutine(RoutineHandle h) { world().routines().Stop(h); }
void Component::StopAllRoutines() { world().routines().StopAll(*this); }
bool Component::IsRoutineRunning(RoutineHandle h) const { return world().routines().IsRunning(h); }

static Routine DelayedCall(double seconds, std::function<void()> fn) {
  // fn is a by-value parameter, so it lives in the coroutine frame through the wait.
  co_await Wait(seconds);
  fn();
}

static Routine RepeatingCall(double delay, double period, std::function<void()> fn) {
  co_await Wait(delay);
  for (;;) {
    fn();
    // Delay 2 and period 0.5 wait 2, then 0.5 after each call; a negative period counts as 0.
    co_await Wait(period > 0 ? period : 0);
  }
}

void Component::Invoke(const std::string& name, float seconds, std::function<void()> fn) {
  // On an inactive object the request is dropped, not kept for later.
  if (dead_ || !object_->activeInHierarchy_) return;
  world().routines().Start(*this, DelayedCall(seconds, std::move(fn)), name);
}

void Component::InvokeRepeating(const std::string& name, float delay, float period,
                                std::function<void()> fn) {
  if (dead_ || !object_->activeInHierarchy_) return;
  world().routines().Start(*this, RepeatingCall(delay, period, std::move(fn)), name);
}

void Component::CancelInvoke(const std::string& name) { world().routines().StopNamed(*this, name); }

void Component::CancelInvoke() {
  // Delayed calls are the named routines; plain routines carry no name.
  world().routines().StopAllNamed(*this);
}

bool Component::IsInvoking(const std::string& name) const {
  return world().routines().HasNamed(*this, name);
}

}  // namespace kerb
