// A replay stepped by the command's runner (as `kerbside replay --window` does) and paused by the
// viewer: the held frames do not count towards the run's length or shift its frame times.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "app/HeadlessRunner.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/World.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/ReplaySession.h"
#include "game/state/FirstRun.h"
#include "tests/support/TempDir.h"

namespace kerb::app {
namespace {

// Records a run with the autopilot, plays it back through the runner with two pauses, and expects
// the outcome of the recording.
TEST(ReplayRunnerPauseTest, PausesWhileWatchingNeitherShortenNorShiftTheRun) {
  AudioSystem::SetDefaultOutput(AudioOutput::Silent);
  const test::TempDir dir("runner-pause");
  {
    // The world holds a bare pointer to the store, so the store is declared first and destroyed
    // last. Both are gone at the end of the block, before the recording is read and the runner
    // opens the same folder.
    auto store = ProgressStore::Open(dir.path());
    WriteFirstRunDefaults(*store, kDefaultStartingScore);
    WorldOptions wo;
    wo.store = store.get();
    World w(wo);
    ASSERT_TRUE(w.LoadScene("MainLevel").ok());
    Ref<ParkingAutopilot> pilot = w.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
    // Gives up after 7200 steps, 120 s of game time. The reference is tested on each turn because
    // the autopilot's object may vanish before it reports being over.
    for (int f = 0; f < 120 * 60 && pilot && !pilot->over(); ++f) w.Step(1.0f / 60.0f);
  }
  Result<ReplayRun> loaded = ReplayRun::Load(dir.path() / "replays" / "car-level0.json");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ReplayRun run = std::move(loaded).value();
  ASSERT_TRUE(run.finished);

  // Two pauses, 100 and 250 frames long, clicked as the window's mouse does.
  const std::filesystem::path script = dir.path() / "pauses.json";
  // The stream is a temporary, so the file is flushed and closed by the end of this statement,
  // before the runner reads it. Script frames include the held ones: 190 - 90 = 100 and 650 - 400
  // = 250.
  std::ofstream(script) << R"({"actions": [
      {"frame": 90, "call": {"object": "Canvas/PauseButton", "component": "Button", "operation": "Click"}},
      {"frame": 190, "call": {"object": "Canvas/Pause/Resume", "component": "Button", "operation": "Click"}},
      {"frame": 400, "call": {"object": "Canvas/PauseButton", "component": "Button", "operation": "Click"}},
      {"frame": 650, "call": {"object": "Canvas/Pause/Resume", "component": "Button", "operation": "Click"}}]})";
  RunOptions o;
  o.scene = run.scene;
  o.dataDir = dir.path();
  o.memoryStore = true;
  o.script = script.string();
  // The length is given in recorded frames, without the pauses; the runner has to add the held
  // frames itself.
  o.frames = static_cast<long long>(run.deltas.size());
  ReplaySession* session = nullptr;
  // Both callbacks capture locals by reference. Those are declared before the runner and so
  // outlive it. Until this one has set session, frameDelta falls back to 1/60 s.
  o.beforeScene = [&](World& world) {
    session = &world.Module<ReplaySession>();
    session->StartPlayback(run);
  };
  o.frameDelta = [&](long long frame) { return session ? session->Delta(frame) : 1.0f / 60.0f; };
  HeadlessRunner runner(o);
  Result<void> started = runner.Start();
  ASSERT_TRUE(started) << started.error();
  runner.RunToEnd();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(runner.world().time().frameCount(), run.deltas.size() + 100 + 250);
  EXPECT_TRUE(session->playbackDone());
  const ReplayOutcome& out = session->outcome();
  EXPECT_TRUE(out.finished);
  // Exact comparisons from here on, without a tolerance: a single frame given the wrong delta
  // could already move the car's final pose.
  EXPECT_EQ(out.hits, run.hits);
  EXPECT_EQ(out.seconds, run.seconds);
  EXPECT_EQ(out.position.x, run.position.x);
  EXPECT_EQ(out.position.z, run.position.z);
  EXPECT_EQ(out.rotation.y, run.rotation.y);
}

}  // namespace
}  // namespace kerb::app
