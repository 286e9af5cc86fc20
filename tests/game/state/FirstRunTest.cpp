// The first-run defaults: the ten values, their order, once only, and all-or-nothing on disk.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "engine/store/ProgressStore.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"
#include "tests/support/TempDir.h"

namespace kerb {
namespace {

namespace fs = std::filesystem;

// Checks the first-run defaults against one table, both as the list FirstRunDefaults builds and as
// what WriteFirstRunDefaults leaves in a store. In-memory stores serve the cases of an empty,
// finished or otherwise marked store, while the last test writes to disk from a child process that
// gets killed. The table's order matters to the first test, which compares by index and takes the
// last entry for the coins; the other tests look values up by key.
const std::vector<std::pair<std::string, int>> kExpected = {
    {"FirstRun", 3}, {"CarLevelNum", 1}, {"BusLevelNum", 1}, {"TruckLevelNum", 1},
    {"AmbientSound", 3}, {"Sea", 3}, {"Car0", 3}, {"Bus0", 3}, {"Truck0", 3}, {"Coins", 1400},
};

TEST(FirstRunTest, DefaultsAreTheTenValuesInOrder) {
  const auto writes = FirstRunDefaults(1400);
  // Must stop the test on a mismatch, since the loop uses the same index for both lists.
  ASSERT_EQ(writes.size(), kExpected.size());
  for (size_t i = 0; i < writes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(writes[i].key, kExpected[i].first);
    EXPECT_TRUE(std::holds_alternative<int32_t>(writes[i].value)) << "every default is an int";
    // std::get throws on another type, so a wrong entry is skipped and the rest are still
    // compared.
    if (!(std::holds_alternative<int32_t>(writes[i].value))) continue;
    EXPECT_EQ(std::get<int32_t>(writes[i].value), kExpected[i].second);
  }
  EXPECT_EQ(std::get<int32_t>(FirstRunDefaults(250).back().value), 250);
}

TEST(FirstRunTest, EmptyStoreGetsEveryDefault) {
  auto store = ProgressStore::InMemory();
  EXPECT_TRUE(WriteFirstRunDefaults(*store, kDefaultStartingScore));
  for (const auto& [key, value] : kExpected) EXPECT_EQ(store->GetInt(key), value) << key;
  EXPECT_EQ(store->All().size(), kExpected.size()) << "nothing beyond the ten values";
}

TEST(FirstRunTest, WritesNothingOnceFirstRunIsThree) {
  auto store = ProgressStore::InMemory();
  ASSERT_TRUE(WriteFirstRunDefaults(*store, 1400));
  store->SetInt("Coins", 37);  // spent
  store->SetInt("CarLevelNum", 5);
  EXPECT_FALSE(WriteFirstRunDefaults(*store, 1400));
  EXPECT_EQ(store->GetInt("Coins"), 37);
  EXPECT_EQ(store->GetInt("CarLevelNum"), 5);
}

// The garage fallback sets FirstRun without coins or levels; a later menu start adds neither.
TEST(FirstRunTest, GarageFallbackBlocksTheCoins) {
  auto store = ProgressStore::InMemory();
  store->SetMany({{"Car0", int32_t{3}}, {"Bus0", int32_t{3}}, {"Truck0", int32_t{3}},
                  {"FirstRun", int32_t{3}}});
  EXPECT_FALSE(WriteFirstRunDefaults(*store, 1400));
  // Neither key was ever written, so GetInt gives 0 here.
  EXPECT_EQ(store->GetInt("Coins"), 0);
  EXPECT_EQ(store->GetInt("CarLevelNum"), 0);
}

TEST(FirstRunTest, AnyFirstRunValueOtherThanThreeIsNotDone) {
  for (int stored : {1, 2, 4, -3}) {
    auto store = ProgressStore::InMemory();
    store->SetInt("FirstRun", stored);
    EXPECT_TRUE(WriteFirstRunDefaults(*store, 900)) << stored;
    EXPECT_EQ(store->GetInt("FirstRun"), 3);
    EXPECT_EQ(store->GetInt("Coins"), 900);
  }
}

// A child process writes the defaults into one fresh folder after another; it is killed at
// varying moments. Every folder must then hold either none of the values or all ten.
TEST(FirstRunTest, AKillNeverLeavesFirstRunWithoutTheRest) {
  const test::TempDir base("firstrun");
  // The fixed seed repeats the same delays, though where each kill lands still depends on
  // scheduling.
  std::mt19937 random(77);
  std::uniform_int_distribution<int> delayUs(500, 30000);
  int checkedFolders = 0;

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const fs::path roundDir = base / std::to_string(round);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      // Each store needs a new folder, because one that already holds FirstRun 3 would write
      // nothing.
      for (int i = 0; i < 5000; ++i) {
        auto store = ProgressStore::Open(roundDir / std::to_string(i));
        // _exit leaves without running the exit handlers the child inherited from the test
        // process.
        if (!store->IsPersistent()) ::_exit(3);
        WriteFirstRunDefaults(*store, 1400);
        if (i == 0 && ::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    // Wait for the first folder, so the kill lands among the writes, not before them.
    pollfd p{fds[0], POLLIN, 0};
    int first = -1;
    // Waits at most 10 s. If the child dies early, the pipe has no writer left, so read returns 0
    // and started is false.
    const bool started = ::poll(&p, 1, 10000) > 0 && ::read(fds[0], &first, sizeof first) == sizeof first;
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(fds[0]);
    // Checked only after the child is killed and reaped, so a failure here leaves no process
    // behind.
    ASSERT_TRUE(started) << "the child wrote nothing";

    for (const auto& entry : fs::directory_iterator(roundDir)) {
      // The kill may land after the folder was made but before its database file was.
      if (!fs::exists(entry.path() / "progress.db")) continue;
      auto store = ProgressStore::Open(entry.path());
      ++checkedFolders;
      const bool any = !store->All().empty();
      if (!any) continue;
      for (const auto& [key, value] : kExpected)
        EXPECT_EQ(store->GetInt(key), value) << entry.path() << " holds part of the defaults: " << key;
    }
  }
  // Eight rounds with just their first folder would give 8, so a ninth shows that some child got
  // further.
  EXPECT_GT(checkedFolders, 8);
}

}  // namespace
}  // namespace kerb
