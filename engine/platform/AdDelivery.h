// How the simulated ad networks hand their notifications to the game: each one is done by a
// worker thread, as a real network's would be, and posted to the main-thread queue once its
// moment (unscaled game seconds) has come. The main thread releases due notifications at a
// fixed point of the frame and waits for the worker to post them, so runs stay deterministic
// and notifications arrive in the order they were scheduled.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/MainThreadQueue.h"

namespace kerb {

class AdDelivery {
 public:
  explicit AdDelivery(MainThreadQueue& queue) : queue_(queue) {}
  ~AdDelivery();
  AdDelivery(const AdDelivery&) = delete;
  AdDelivery& operator=(const AdDelivery&) = delete;

  // Main thread: `notify` runs on the main thread at the first frame start after `due`.
  void Schedule(double due, std::function<void()> notify);
  // Main thread, once a frame: has the worker post every notification due by `now`, in order
  // of their moments (then of scheduling), and waits until it has.
  void Release(double now);
  size_t waiting() const { return waiting_.size(); }

 private:
  struct Job {
    double due;
    uint64_t order;
    std::function<void()> notify;
  };
  void Work();

  MainThreadQueue& queue_;
  std::vector<Job> waiting_;  // main thread only
  uint64_t nextOrder_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_, posted_;
  std::deque<std::function<void()>> released_;
  uint64_t releasedCount_ = 0, postedCount_ = 0;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace kerb
