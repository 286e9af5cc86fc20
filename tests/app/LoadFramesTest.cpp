// A window draws nothing of a scene before its first frame has run, and draws the first frame of
// the scene loaded last as the load's own: the car level reloads itself at the end of its first
// frame, so its vehicle is placed only in the second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "app/LoadFrames.h"
#include "engine/core/World.h"
#include "tests/support/TempDir.h"

namespace kerb::app {
namespace {

using Drawing = LoadFrames::Drawing;

const char* Name(Drawing d) {
  switch (d) {
    case Drawing::Skip: return "skip";
    case Drawing::Prepare: return "prepare";
    case Drawing::Draw: return "draw";
  }
  return "?";
}

TEST(LoadFramesTest, FramesEndingInALoadAreSkippedAndTheNextSceneFirstFrameIsPrepared) {
  struct Case {
    const char* scene;
    std::vector<Drawing> expected;  // for the first frames, in order
    bool vehiclePlaced;             // a "Player" object is there when the frame is prepared
  };
  const std::vector<Case> cases = {
      {"MainLevel", {Drawing::Skip, Drawing::Prepare, Drawing::Draw, Drawing::Draw}, true},
      {"TruckLevel", {Drawing::Skip, Drawing::Prepare, Drawing::Draw}, true},
      {"MainMenu", {Drawing::Prepare, Drawing::Draw, Drawing::Draw}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene);
    const test::TempDir dir("load-frames");
    RunOptions o;
    o.scene = c.scene;
    o.frames = 100;
    o.dataDir = dir.path();
    HeadlessRunner runner(o);
    if (Result<void> started = runner.Start(); !started) {
      ADD_FAILURE() << started.error();
      continue;
    }
    LoadFrames load(runner.world());
    std::string seen, expected;
    for (Drawing want : c.expected) {
      runner.StepFrame();
      const Drawing got = load.AfterStep();
      seen += std::string(Name(got)) + " ";
      expected += std::string(Name(want)) + " ";
      if (got == Drawing::Prepare) {
        EXPECT_EQ(runner.world().FindWithTag("Player") != nullptr, c.vehiclePlaced);
      }
    }
    EXPECT_EQ(seen, expected);
  }
}

}  // namespace
}  // namespace kerb::app
