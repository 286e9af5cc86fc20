// Played frames against fixed ones: under a frame clock each frame steps the delta it is given,
// a run's seconds are game seconds, and the level's replay records the deltas played.
#include <gtest/gtest.h>

#include "app/HeadlessRunner.h"
#include "engine/core/World.h"
#include "game/replay/ReplaySession.h"
#include "tests/support/TempDir.h"

namespace kerb::app {
namespace {

TEST(FrameClockTest, PlayedFramesStepTheClocksDeltasAndFixedOnesTheFrameTime) {
  struct Case {
    const char* what;
    std::vector<double> deltas;  // repeated; empty: no clock
    size_t frames;
    double gameSeconds;
  };
  const std::vector<Case> cases = {
      {"fixed frame time", {}, 60, 1.0},
      {"slow drawing: three frames of a third of a second", {1.0 / 3}, 3, 1.0},
      {"uneven frames", {0.05, 0.15}, 10, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir dir("frame-clock");
    RunOptions o;
    o.scene = "BusLevel";
    o.seconds = 1.0;
    o.dataDir = dir.path();
    HeadlessRunner runner(o);
    if (Result<void> started = runner.Start(); !started) {
      ADD_FAILURE() << started.error();
      continue;
    }
    size_t next = 0;
    if (!c.deltas.empty()) runner.SetFrameClock([&] { return c.deltas[next++ % c.deltas.size()]; });
    std::vector<float> stepped;
    runner.SetFrameHook([&] {
      stepped.push_back(runner.world().time().unscaledDeltaTime());
      return true;
    });
    size_t frames = 0;
    while (true) {
      ++frames;
      if (!runner.StepFrame()) break;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_NEAR(runner.world().time().unscaledTime(), c.gameSeconds, 1e-3);
    EXPECT_EQ(runner.playedFrames(), c.deltas.empty() ? 0 : static_cast<long long>(c.frames));
    ASSERT_EQ(stepped.size(), c.frames);
    for (size_t i = 0; i < stepped.size(); ++i)
      EXPECT_FLOAT_EQ(stepped[i], c.deltas.empty() ? 1.0f / 60 : static_cast<float>(c.deltas[i % c.deltas.size()]));
    // What a replay needs: the recording holds the frames' deltas from its start on.
    const std::vector<float>& recorded = runner.world().Module<ReplaySession>().recording().deltas;
    ASSERT_FALSE(recorded.empty());
    ASSERT_LE(recorded.size(), stepped.size());
    const size_t first = stepped.size() - recorded.size();
    for (size_t i = 0; i < recorded.size(); ++i) EXPECT_FLOAT_EQ(recorded[i], stepped[first + i]);
  }
}

}  // namespace
}  // namespace kerb::app
