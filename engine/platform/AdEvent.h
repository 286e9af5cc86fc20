// A notification of an ad object with any number of subscribers, and the arguments every ad
// notification carries (a failure message, the network's reward).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kerb {

struct AdEventArgs {
  std::string message;     // failures: why the ad did not load or play
  std::string rewardType;  // rewards: what the network grants
  double rewardAmount = 0;
};

class AdEvent {
 public:
  using Handler = std::function<void(const void* sender, const AdEventArgs& args)>;

  void Subscribe(Handler handler) { handlers_.push_back(std::move(handler)); }
  void Clear() { handlers_.clear(); }
  size_t subscribers() const { return handlers_.size(); }
  // Calls the subscribers in the order they subscribed; one subscribing meanwhile waits for
  // the next notification.
  void Fire(const void* sender, const AdEventArgs& args) const {
    const std::vector<Handler> now = handlers_;
    for (const Handler& h : now) h(sender, args);
  }

 private:
  std::vector<Handler> handlers_;
};

}  // namespace kerb
