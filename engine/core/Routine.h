// Timed routines: C++20 coroutines owned by a component and resumed by the world's routine
// scheduler. Inside a routine:  co_await Wait(1.5f);  co_await NextFrame();
// co_await EndOfFrame();  co_await Until([&] { return ready; });  co_await OtherRoutine();
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kerb {

class Component;
class RoutineScheduler;
struct RoutineState;

class [[nodiscard]] Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;            // shared by a routine and the routines it awaits
    std::coroutine_handle<> continuation;     // the awaiting parent, if any

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();

  Handle Release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }
  bool Valid() const { return bool(handle_); }

  // Awaiting a routine runs it to its end inside the awaiting routine.
  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent) noexcept;
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() && { return Awaiter{handle_}; }

 private:
  Handle handle_;
};

enum class WakeKind { Running, Time, RealTime, Frame, EndOfFrame, Until };

struct RoutineState {
  uint64_t id = 0;
  Component* owner = nullptr;
  std::shared_ptr<bool> ownerAlive;
  Routine::Handle root;
  std::coroutine_handle<> leaf;  // the innermost suspended coroutine
  RoutineScheduler* scheduler = nullptr;
  WakeKind wake = WakeKind::Running;
  double wakeTime = 0;
  uint64_t wakeFrame = 0;
  std::function<bool()> until;
  std::string name;  // delayed calls carry their name for cancelling
  bool running = false;
  bool stopRequested = false;
  bool done = false;
};

// A started routine; Stop() through the component that owns it.
struct RoutineHandle {
  uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

// ----- awaitables -----
struct WaitAwaiter {
  double seconds;
  bool realTime;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};
struct FrameAwaiter {
  bool endOfFrame;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
  void await_resume() const noexcept {}
};
struct UntilAwaiter {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(std::coroutine_handle<Routine::promise_type> h);
  void await_resume() const noexcept {}
};

// Waits `seconds` of scaled game time (frozen while the time scale is 0).
inline WaitAwaiter Wait(double seconds) { return {seconds, false}; }
// Waits `seconds` of unscaled time.
inline WaitAwaiter WaitRealtime(double seconds) { return {seconds, true}; }
inline FrameAwaiter NextFrame() { return {false}; }
inline FrameAwaiter EndOfFrame() { return {true}; }
inline UntilAwaiter Until(std::function<bool()> predicate) { return {std::move(predicate)}; }

class World;

// Owns every running routine and resumes them at their moments of the frame.
class RoutineScheduler {
 public:
  explicit RoutineScheduler(World& world) : world_(world) {}
  ~RoutineScheduler();

  RoutineHandle Start(Component& owner, Routine routine, std::string name = {});
  void Stop(RoutineHandle h);
  void StopAll(const Component& owner);
  void StopNamed(const Component& owner, const std::string& name);
  // Stops every named routine (delayed call) of the owner.
  void StopAllNamed(const Component& owner);
  bool IsRunning(RoutineHandle h) const;
  bool HasNamed(const Component& owner, const std::string& name) const;
  size_t Count() const;

  // Called by the world's frame: routines waiting for time, a frame or a condition...
  void RunDue();
  // ...and those waiting for the end of the frame.
  void RunEndOfFrame();
  void StopEverything();

  World& world() const { return world_; }

 private:
  void Resume(RoutineState& s);
  void StopIf(const std::function<bool(const RoutineState&)>& pred);
  void Finish(RoutineState& s);
  void Compact();

  World& world_;
  uint64_t nextId_ = 1;
  std::vector<std::unique_ptr<RoutineState>> routines_;
};

}  // namespace kerb
