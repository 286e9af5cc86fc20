// The simulated networks' worker thread.
#include "engine/platform/AdDelivery.h"

#include <algorithm>

namespace kerb {

// Holds callbacks until their moment, then passes them through a worker thread into the
// main-thread queue, with Release blocking until the whole batch is posted. Destruction lets the
// worker finish what was released and drops callbacks still waiting.
AdDelivery::~AdDelivery() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void AdDelivery::Schedule(double due, std::function<void()> notify) {
  waiting_.push_back({due, nextOrder_++, std::move(notify)});
}

void AdDelivery::Release(double now) {
  std::vector<Job> due;
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    if (it->due <= now) {
      due.push_back(std::move(*it));
      it = waiting_.erase(it);
    } else {
      ++it;
    }
  }
  if (due.empty()) return;
  // waiting_ is in scheduling order, so the batch must be sorted by moment.
  std::stable_sort(due.begin(), due.end(), [](const Job& a, const Job& b) {
    return a.due < b.due || (a.due == b.due && a.order < b.order);
  });
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  std::unique_lock lock(mutex_);
  for (Job& j : due) released_.push_back(std::move(j.notify));
  releasedCount_ += due.size();
  wake_.notify_one();
  posted_.wait(lock, [this] { return postedCount_ == releasedCount_; });
}

void AdDelivery::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !released_.empty(); });
    if (released_.empty()) return;  // stopping with nothing left to post
    std::function<void()> notify = std::move(released_.front());
    released_.pop_front();
    // Posting happens outside the lock. Counting only afterwards ensures Release cannot return
    // before the callback is queued.
    lock.unlock();
    queue_.Post(std::move(notify));
    lock.lock();
    ++postedCount_;
    posted_.notify_all();
  }
}

}  // namespace kerb
