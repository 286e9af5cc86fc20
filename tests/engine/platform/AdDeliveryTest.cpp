// The simulated ad networks' delivery: notifications come from the worker thread, reach the main
// thread only once they are due, in the order of their moments and then of scheduling.
#include "engine/platform/AdDelivery.h"

#include <gtest/gtest.h>

#include <thread>

namespace kerb {
namespace {

TEST(AdDeliveryTest, DueNotificationsArriveInOrderOnTheMainThreadFromTheWorker) {
  MainThreadQueue queue;
  AdDelivery delivery(queue);
  const std::thread::id mainId = std::this_thread::get_id();
  std::vector<std::string> got;
  bool ranOnMain = true;
  auto note = [&](std::string what) {
    return [&, what] {
      got.push_back(what);
      ranOnMain = ranOnMain && std::this_thread::get_id() == mainId;
    };
  };
  delivery.Schedule(2.0, note("late"));
  delivery.Schedule(1.0, note("first-at-1"));
  delivery.Schedule(1.0, note("second-at-1"));
  delivery.Schedule(0.5, note("early"));

  delivery.Release(0.4);
  queue.Drain();
  EXPECT_TRUE(got.empty()) << "nothing is due yet";
  EXPECT_EQ(delivery.waiting(), 4u);

  delivery.Release(1.0);
  EXPECT_TRUE(got.empty()) << "posted, not yet run: the main thread runs them when it drains";
  EXPECT_EQ(queue.Pending(), 3u);
  queue.Drain();
  EXPECT_EQ(got, (std::vector<std::string>{"early", "first-at-1", "second-at-1"}));

  delivery.Release(5.0);
  queue.Drain();
  EXPECT_EQ(got.back(), "late");
  EXPECT_EQ(delivery.waiting(), 0u);
  EXPECT_TRUE(ranOnMain);
}

TEST(AdDeliveryTest, GoingAwayWithWorkWaitingNeitherHangsNorRunsIt) {
  MainThreadQueue queue;
  bool ran = false;
  {
    AdDelivery delivery(queue);
    delivery.Schedule(0.0, [&] { ran = true; });
    delivery.Release(0.0);
    delivery.Schedule(10.0, [&] { ran = true; });
  }
  EXPECT_FALSE(ran);
  queue.Drain();
  EXPECT_TRUE(ran) << "the released one was posted before the worker stopped";
}

}  // namespace
}  // namespace kerb
