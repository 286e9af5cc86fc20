// Pausing a run being watched: the viewer's pause screen holds the playback, so a watched run
// paused any number of times, for any length, still ends exactly as it was recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/core/ScriptedInput.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/ReplaySession.h"
#include "game/state/FirstRun.h"
#include "tests/game/replay/ReplayFixture.h"

namespace kerb {
namespace {

struct Click {
  long long frame;
  const char* object;
};

std::string Script(const std::vector<Click>& clicks) {
  std::string s = "{\"actions\": [";
  for (size_t i = 0; i < clicks.size(); ++i)
    s += (i ? ", " : "") + std::string("{\"frame\": ") + std::to_string(clicks[i].frame) +
         ", \"call\": {\"object\": \"" + clicks[i].object + "\", \"component\": \"Button\", \"operation\": \"Click\"}}";
  return s + "]}";
}

constexpr const char* kPause = "Canvas/PauseButton";
constexpr const char* kResume = "Canvas/Pause/Resume";

class WatchPauseTest : public test::ReplayFixture {
 protected:
  WatchPauseTest() : ReplayFixture("watchpause") {}
  // The autopilot parks car level 0; the driver pauses once on the way (a recorded pause).
  void RecordBestRun() {
    World& w = NewWorld();
    ASSERT_EQ(script.Parse(Script({{200, kPause}, {280, kResume}})).error(), "");
    w.SetInputSource(&script);
    ASSERT_TRUE(w.LoadScene("MainLevel").ok());
    Ref<ParkingAutopilot> pilot = w.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
    for (int f = 0; f < 120 * 60 && pilot && !pilot->over(); ++f) w.Step(1.0f / 60.0f);
    ASSERT_TRUE(w.Module<ReplaySession>().outcome().finished);
    Result<ReplayRun> loaded = ReplayRun::Load(dir / "replays" / "car-level0.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    recorded = std::move(loaded).value();
    int scales = 0;
    for (const ReplayOp& o : recorded.ops) scales += o.op == kTimeScaleOp;
    ASSERT_EQ(scales, 2);  // the recorded pause and its resume
  }
  // Watches the best run from the garage with the viewer's clicks at frames after the watch.
  void Watch(const std::vector<Click>& clicks) {
    World& w = NewWorld();
    ASSERT_TRUE(w.LoadScene("Garage Car").ok());
    w.Step(1.0f / 60.0f);
    const long long start = static_cast<long long>(w.time().frameCount());
    std::vector<Click> at;
    for (const Click& c : clicks) at.push_back({start + c.frame, c.object});
    ASSERT_EQ(script.Parse(Script(at)).error(), "");
    w.SetInputSource(&script);
    Result<void> watched = w.Module<ReplaySession>().Watch(dir / "replays" / "car-level0.json");
    ASSERT_TRUE(watched.ok()) << watched.error();
    w.Step(1.0f / 60.0f);
    ASSERT_EQ(w.ActiveSceneName(), "MainLevel");
  }

  ScriptedInput script;
  ReplayRun recorded;
};

TEST_F(WatchPauseTest, AWatchedRunPausedSeveralTimesEndsAsRecorded) {
  RecordBestRun();
  // A one-frame pause, a long one, one over the recorded pause and one long after it.
  Watch({{40, kPause}, {41, kResume}, {100, kPause}, {160, kResume}, {230, kPause}, {530, kResume},
         {700, kPause}, {703, kResume}});
  World& w = *world;
  ReplaySession& session = w.Module<ReplaySession>();
  ASSERT_TRUE(session.playing());
  const uint64_t watchStart = w.time().frameCount() - 1;  // the load came at the end of that frame
  int held = 0;
  while (w.time().frameCount() < watchStart + 710) {
    const double t = w.time().time();
    GameObject* player = w.FindWithTag("Player");  // none during the level's reload on entry
    const Vec3 p = player ? player->transform().root()->position() : Vec3{};
    w.Step(1.0f / 30.0f);  // the window's own frame times do not matter while watching
    if (!w.simulationHeld()) continue;
    ++held;
    // While paused nothing moves and no game time passes.
    EXPECT_EQ(w.time().time(), t);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->transform().root()->position().x, p.x);
    EXPECT_EQ(player->transform().root()->position().z, p.z);
  }
  EXPECT_EQ(held, 1 + 60 + 300 + 3);
  for (int f = 0; f < 200 * 60 && !session.playbackDone(); ++f) w.Step(1.0f / 30.0f);
  const ReplayOutcome& o = session.outcome();
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(o.hits, recorded.hits);
  EXPECT_EQ(o.seconds, recorded.seconds);
  EXPECT_EQ(o.timeLeft, recorded.timeLeft);
  EXPECT_EQ(o.position.x, recorded.position.x);
  EXPECT_EQ(o.position.y, recorded.position.y);
  EXPECT_EQ(o.position.z, recorded.position.z);
  EXPECT_EQ(o.rotation.y, recorded.rotation.y);
  EXPECT_EQ(o.rotation.w, recorded.rotation.w);
}

TEST_F(WatchPauseTest, LeavingOrRetryingFromTheViewersPauseEndsTheHold) {
  RecordBestRun();
  struct Case {
    const char* button;
    const char* scene;
  };
  for (const Case c : {Case{"Canvas/Pause/Retry", "MainLevel"}, Case{"Canvas/Pause/Exit", "Garage Car"}}) {
    SCOPED_TRACE(c.button);
    Watch({{60, kPause}, {90, c.button}});
    World& w = *world;
    for (int f = 0; f < 120; ++f) w.Step(1.0f / 60.0f);
    EXPECT_EQ(w.ActiveSceneName(), c.scene);
    EXPECT_FALSE(w.Module<ReplaySession>().playing());
    EXPECT_FALSE(w.simulationHeld());
    EXPECT_EQ(&w.store(), store.get());
    const double t = w.time().time();
    w.Step(1.0f / 60.0f);
    EXPECT_GT(w.time().time(), t);
    EXPECT_EQ(w.time().timeScale(), 1.0f);
  }
}

}  // namespace
}  // namespace kerb
