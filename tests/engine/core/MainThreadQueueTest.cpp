// Work posted from other threads runs on the main thread, at the start of a frame, in the
// order each thread posted it; under the thread sanitizer (make tsan) this is the race check.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "engine/core/World.h"

namespace kerb {
namespace {

TEST(MainThreadQueueTest, WorkFromManyThreadsRunsOnTheMainThreadInPostOrder) {
  World world;
  const std::thread::id main = std::this_thread::get_id();
  constexpr int kThreads = 4;
  constexpr int kPosts = 500;
  std::map<int, std::vector<int>> seen;  // touched on the main thread only
  int offMain = 0;
  std::atomic<int> started{0};
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&, t] {
      started.fetch_add(1);
      for (int i = 0; i < kPosts; ++i)
        world.mainThread().Post([&, t, i] {
          if (std::this_thread::get_id() != main) ++offMain;
          seen[t].push_back(i);
        });
    });
  }
  // Frames run while the producers post: each drain takes whatever has arrived so far.
  int frames = 0;
  while (started.load() < kThreads || world.mainThread().Pending() > 0 || frames < 3) {
    world.Step(1.0f / 60.0f);
    if (++frames > 100000) break;
    if (started.load() == kThreads && frames % 16 == 0) std::this_thread::yield();
  }
  for (std::thread& p : producers) p.join();
  world.Step(1.0f / 60.0f);
  EXPECT_EQ(offMain, 0);
  ASSERT_EQ(seen.size(), size_t(kThreads));
  for (auto& [t, order] : seen) {
    ASSERT_EQ(order.size(), size_t(kPosts)) << "thread " << t;
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(order[i], i) << "thread " << t;
  }
}

TEST(MainThreadQueueTest, WorkPostedWhileDrainingWaitsForTheNextFrame) {
  World world;
  int ran = 0;
  world.mainThread().Post([&] {
    ++ran;
    world.mainThread().Post([&] { ++ran; });
  });
  world.Step(1.0f / 60.0f);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(world.mainThread().Pending(), 1u);
  world.Step(1.0f / 60.0f);
  EXPECT_EQ(ran, 2);
}

}  // namespace
}  // namespace kerb
