// Work handed to the main thread by other threads (ad networks, asset loaders); drained at
// the start of each frame, in the order it was posted.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace kerb {

class MainThreadQueue {
 public:
  void Post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(fn));
  }
  // Runs everything posted so far; work posted while draining waits for the next frame.
  void Drain() {
    std::vector<std::function<void()>> work;
    {
      std::lock_guard lock(mutex_);
      work.swap(pending_);
    }
    for (auto& fn : work) fn();
  }
  size_t Pending() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::function<void()>> pending_;
};

}  // namespace kerb
