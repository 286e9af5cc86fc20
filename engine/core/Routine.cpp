// Coroutine plumbing and the scheduler that resumes routines at their moment of the frame.
#include "engine/core/Routine.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/World.h"

namespace kerb {

// Frame times are floats: a wait of 0.5 s over fifty 0.01 s frames sums to 0.49999999 s.
constexpr double kWakeSlack = 1e-5;

// Frees the frame held so far and empties the source, so each frame has one owner. Without the
// self check, assigning a routine to itself would destroy the frame it should keep.
Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

// Runs when a routine's body has ended. A nested routine makes its parent the leaf again and
// transfers straight to it within the same resume() call. A root has no continuation, so it marks
// the state done and control returns to Resume, which destroys the frame.
std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
  auto& p = h.promise();
  if (p.continuation) {
    if (p.state) p.state->leaf = p.continuation;
    return p.continuation;
  }
  if (p.state) p.state->done = true;
  return std::noop_coroutine();
}

// Rethrows only to tell the exception's type apart for the log. The stop request makes Resume call
// Finish once control is back there.
void Routine::promise_type::unhandled_exception() {
  try {
    std::rethrow_exception(std::current_exception());
  } catch (const std::exception& e) {
    Log::Error("A timed routine stopped with an error: {}", e.what());
  } catch (...) {
    Log::Error("A timed routine stopped with an unknown error");
  }
  if (state) state->stopRequested = true;
}

// The child shares its parent's state, so a wait at any depth writes to the one RoutineState the
// scheduler checks. Returning the child's handle starts it, as its initial suspend has held it
// until now.
std::coroutine_handle<> Routine::Awaiter::await_suspend(
    std::coroutine_handle<promise_type> parent) noexcept {
  auto& cp = child.promise();
  cp.state = parent.promise().state;
  cp.continuation = parent;
  if (cp.state) cp.state->leaf = child;
  return child;
}

static RoutineState& StateOf(std::coroutine_handle<Routine::promise_type> h) {
  return *h.promise().state;
}

void WaitAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  RoutineState& s = StateOf(h);
  const Time& t = s.scheduler->world().time();
  s.leaf = h;
  s.wake = realTime ? WakeKind::RealTime : WakeKind::Time;
  // Waiting 0.5 s at time 2.0 in frame 10 gives wakeTime 2.5 and wakeFrame 11, so even a wait of 0
  // lasts until the next frame.
  s.wakeTime = (realTime ? t.unscaledTime() : t.time()) + seconds;
  s.wakeFrame = t.frameCount() + 1;
}

void FrameAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
  RoutineState& s = StateOf(h);
  const Time& t = s.scheduler->world().time();
  s.leaf = h;
  if (endOfFrame) {
    s.wake = WakeKind::EndOfFrame;
    // Requested in frame 10 before the end-of-frame moment, this wakes in frame 10; requested
    // during it, in frame 11.
    s.wakeFrame = t.frameCount() + (t.inEndOfFrame() ? 1 : 0);
  } else {
    s.wake = WakeKind::Frame;
    s.wakeFrame = t.frameCount() + 1;
  }
}

void UntilAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
  RoutineState& s = StateOf(h);
  s.leaf = h;
  s.wake = WakeKind::Until;
  // await_ready has already found the predicate false in this frame; RunDue tests it again from
  // the next one.
  s.until = std::move(predicate);
  s.wakeFrame = s.scheduler->world().time().frameCount() + 1;
}

RoutineScheduler::~RoutineScheduler() { StopEverything(); }

// Runs the routine to its first suspension before returning, so the handle may name one that has
// already ended. Ids begin at 1, which leaves 0 for the empty handle.
RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine, std::string name) {
  if (!routine.Valid()) return {};
  auto state = std::make_unique<RoutineState>();
  RoutineState& s = *state;
  s.id = nextId_++;
  s.owner = &owner;
  s.ownerAlive = owner.LifeToken();
  s.root = routine.Release();
  s.leaf = s.root;
  s.scheduler = this;
  s.name = std::move(name);
  // Must precede Resume, because the awaiters reach the scheduler through this pointer.
  s.root.promise().state = &s;
  routines_.push_back(std::move(state));
  Resume(s);
  return RoutineHandle{s.id};
}

void RoutineScheduler::Resume(RoutineState& s) {
  if (s.done) return;
  // While this is set, StopIf only records a request, since a coroutine frame must not be
  // destroyed while it executes.
  s.running = true;
  s.wake = WakeKind::Running;
  s.leaf.resume();
  s.running = false;
  if (s.done || s.stopRequested) Finish(s);
}

// Destroying the root frame also destroys an awaited temporary Routine living in it, and so the
// nested frames. The entry itself stays in routines_ until Compact, so index loops keep their
// place.
void RoutineScheduler::Finish(RoutineState& s) {
  if (s.root) {
    s.root.destroy();
    s.root = {};
  }
  s.leaf = {};
  s.until = nullptr;
  s.done = true;
}

void RoutineScheduler::StopIf(const std::function<bool(const RoutineState&)>& pred) {
  for (auto& s : routines_) {
    if (s->done || !pred(*s)) continue;
    // A routine that stops itself is finished once it has suspended.
    if (s->running)
      s->stopRequested = true;
    else
      Finish(*s);
  }
}

void RoutineScheduler::Stop(RoutineHandle h) {
  StopIf([&](const RoutineState& s) { return s.id == h.id; });
}

void RoutineScheduler::StopAll(const Component& owner) {
  StopIf([&](const RoutineState& s) { return s.owner == &owner; });
}

void RoutineScheduler::StopNamed(const Component& owner, const std::string& name) {
  StopIf([&](const RoutineState& s) { return s.owner == &owner && s.name == name; });
}

void RoutineScheduler::StopAllNamed(const Component& owner) {
  StopIf([&](const RoutineState& s) { return s.owner == &owner && !s.name.empty(); });
}

// A routine with a pending stop request already counts as stopped here, whereas Count() includes
// it until it is finished.
bool RoutineScheduler::IsRunning(RoutineHandle h) const {
  for (auto& s : routines_)
    if (s->id == h.id) return !s->done && !s->stopRequested;
  return false;
}

bool RoutineScheduler::HasNamed(const Component& owner, const std::string& name) const {
  for (auto& s : routines_)
    if (s->owner == &owner && s->name == name && !s->done && !s->stopRequested) return true;
  return false;
}

size_t RoutineScheduler::Count() const {
  size_t n = 0;
  for (auto& s : routines_) n += !s->done;
  return n;
}

void RoutineScheduler::RunDue() {
  const Time& t = world_.time();
  // Resumed code may start routines and so grow the vector. The loop therefore uses indices, and
  // the fixed count leaves newcomers, which Start has already run once, for a later pass.
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState& s = *routines_[i];
    if (s.done || s.running || t.frameCount() < s.wakeFrame) continue;
    // Checked before the predicate or the coroutine runs, as both may use the owner.
    if (!*s.ownerAlive) {
      Finish(s);
      continue;
    }
    bool due = false;
    switch (s.wake) {
      case WakeKind::Time: due = t.time() >= s.wakeTime - kWakeSlack; break;
      case WakeKind::RealTime: due = t.unscaledTime() >= s.wakeTime - kWakeSlack; break;
      case WakeKind::Frame: due = true; break;
      case WakeKind::Until: due = s.until && s.until(); break;
      default: break;
    }
    if (due) Resume(s);
  }
  Compact();
}

void RoutineScheduler::RunEndOfFrame() {
  const Time& t = world_.time();
  size_t n = routines_.size();
  for (size_t i = 0; i < n; ++i) {
    RoutineState& s = *routines_[i];
    if (s.done || s.running || s.wake != WakeKind::EndOfFrame || t.frameCount() < s.wakeFrame)
      continue;
    if (!*s.ownerAlive) {
      Finish(s);
      continue;
    }
    Resume(s);
  }
  Compact();
}

void RoutineScheduler::Compact() {
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(),
                                 [](const std::unique_ptr<RoutineState>& s) { return s->done && !s->running; }),
                  routines_.end());
}

void RoutineScheduler::StopEverything() {
  for (auto& s : routines_)
    if (!s->done && !s->running) Finish(*s);
  Compact();
}

}  // namespace kerb
