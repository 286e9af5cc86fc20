// Runs recorded the way the window records them: after the menu, the garage and maybe another
// level in the same world, with wandering frame times. Their replay, in a fresh world and by the
// `kerbside replay` command, must end as the run did.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"
#include "engine/core/ScriptedInput.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/Button.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/ReplaySession.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"
#include "game/vehicle/CarInput.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/game/replay/ReplayFixture.h"

namespace kerb {
namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A player's window: between 40 and 90 frames a second.
float WanderingDelta(long long frame) { return 1.0f / static_cast<float>(40 + (frame * 37) % 51); }

class ReplayAfterScenesTest : public test::ReplayFixture {
 protected:
  ReplayAfterScenesTest() : ReplayFixture("afterscenes") {}
  void SetUp() override {
    ReplayFixture::SetUp();
    NewWorld();
  }

  void Step() { world->Step(WanderingDelta(frame++)); }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }
  // Presses a button as the window's click does: through the input source, inside a frame (a
  // scene it loads comes at the frame's end); then steps until `scene` is on.
  void Press(const std::string& path, const std::string& scene = "") {
    ASSERT_NE(world->Find(path), nullptr) << path;
    script = std::make_unique<ScriptedInput>();
    const Json action = {{"frame", world->time().frameCount()},
                         {"call", {{"object", path}, {"component", "Button"}, {"operation", "Click"}}}};
    ASSERT_EQ(script->Parse(Json{{"actions", Json::array({action})}}.dump()).error(), "");
    world->SetInputSource(script.get());
    Step();
    for (int i = 0; i < 30 && !scene.empty() && world->ActiveSceneName() != scene; ++i) Step();
    if (!scene.empty()) {
      ASSERT_EQ(world->ActiveSceneName(), scene);
    }
    Steps(5);
  }
  // From the menu (or a level) into the garage of `garage` and on to its level 0.
  void EnterLevel(const std::string& garage, const std::string& level) {
    ASSERT_TRUE(world->LoadScene("MainMenu").ok());
    Steps(20);
    const char* button = garage == "Garage Bus" ? "Canvas/MainPanel/BusButton" : "Canvas/MainPanel/CarButton";
    Press(button, garage);
    Steps(40);  // the turntable turns, the camera settles
    Press("Canvas/LevelPanel/Level0");
    Press("Canvas/GaragePanel/Play", level);
  }
  // The autopilot drives until the level is over (or for `frames` frames).
  ReplayOutcome Drive(int frames = 200 * 60) {
    Ref<ParkingAutopilot> pilot = world->CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
    for (int f = 0; f < frames && pilot && !pilot->over(); ++f) Step();
    if (GameObject* p = pilot.get() ? &pilot->gameObject() : nullptr) world->Destroy(p);
    return world->Module<ReplaySession>().outcome();
  }

  // A player who drives into things: full throttle with the wheel turned, then backwards,
  // pressing the level's controls as any device does. The run so far, as a replay file holds it.
  ReplayRun Crash(int frames) {
    CarInput* input = world->FindComponent<CarInput>();
    EXPECT_NE(input, nullptr);
    if (!input) return {};
    for (int f = 0; f < frames; ++f) {
      switch (f % 240) {
        case 0: input->Throttle(); input->Steer(f % 480 == 0); break;
        case 150: input->SteerRelease(); break;
        case 170: input->ThrottleRalease(); input->ToggleReverse(); input->Throttle(); break;
        case 230: input->ThrottleRalease(); input->ToggleReverse(); break;
        default: break;
      }
      Step();
    }
    ReplaySession& session = world->Module<ReplaySession>();
    ReplayRun run = session.recording();
    const ReplayOutcome& o = session.outcome();
    run.finished = o.finished;
    run.hits = o.hits;
    run.seconds = o.seconds;
    run.timeLeft = o.timeLeft;
    GameObject* player = world->FindWithTag("Player");
    EXPECT_NE(player, nullptr);
    if (player) {
      run.position = player->transform().root()->position();
      run.rotation = player->transform().root()->rotation();
    }
    return run;
  }

  std::unique_ptr<ScriptedInput> script;
  long long frame = 0;
};

// Plays a run back in a world of its own on a store in memory, as `kerbside replay` does; the
// player's pose after the last frame goes to `position` and `rotation` when given.
ReplayOutcome PlayFresh(const ReplayRun& run, Vec3* position = nullptr, Quat* rotation = nullptr) {
  std::unique_ptr<ProgressStore> s = ProgressStore::InMemory();
  WorldOptions o;
  o.store = s.get();
  World w(o);
  ReplaySession& session = w.Module<ReplaySession>();
  session.StartPlayback(run);
  EXPECT_TRUE(w.LoadScene(run.scene).ok());
  for (size_t f = 0; f < run.deltas.size(); ++f) w.Step(session.Delta(static_cast<long long>(f)));
  EXPECT_TRUE(session.playbackDone());
  if (GameObject* player = w.FindWithTag("Player"); player && position && rotation) {
    *position = player->transform().root()->position();
    *rotation = player->transform().root()->rotation();
  }
  return session.outcome();
}

void ExpectSameEnd(const ReplayOutcome& played, const ReplayRun& run) {
  EXPECT_EQ(played.finished, run.finished);
  EXPECT_EQ(played.hits, run.hits);
  EXPECT_EQ(played.seconds, run.seconds);
  EXPECT_EQ(played.timeLeft, run.timeLeft);
  // The same frames on the same start: the same pose to the last bit.
  EXPECT_EQ(played.position.x, run.position.x);
  EXPECT_EQ(played.position.y, run.position.y);
  EXPECT_EQ(played.position.z, run.position.z);
  EXPECT_EQ(played.rotation.y, run.rotation.y);
  EXPECT_EQ(played.rotation.w, run.rotation.w);
}

TEST_F(ReplayAfterScenesTest, ARunAfterTheMenuAndTheGarageReplaysToItsEnd) {
  EnterLevel("Garage Car", "MainLevel");
  const ReplayOutcome recorded = Drive();
  ASSERT_TRUE(recorded.finished);
  const std::string saved = world->Module<ReplaySession>().lastSaved();
  ASSERT_EQ(saved, (dir / "replays" / "car-level0.json").string());
  Result<ReplayRun> loaded = ReplayRun::Load(saved);
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ReplayRun run = std::move(loaded).value();
  ExpectSameEnd(PlayFresh(run), run);

  // The command, in a process of its own, says the replay ended as recorded; twice the same.
  const std::string args = "replay '" + saved + "' --data-dir '" + dir.string() + "' --report ";
  test::ProcessOutput first = test::RunKerbside(args + "'" + (dir / "r1.json").string() + "'");
  ASSERT_EQ(first.status, 0) << first.text;
  EXPECT_NE(first.text.find("finished"), std::string::npos) << first.text;
  EXPECT_EQ(first.text.find("ended differently"), std::string::npos) << first.text;
  test::ProcessOutput second = test::RunKerbside(args + "'" + (dir / "r2.json").string() + "'");
  ASSERT_EQ(second.status, 0) << second.text;
  const std::string r1Text = ReadAll(dir / "r1.json");
  EXPECT_EQ(r1Text, ReadAll(dir / "r2.json"));
  const Json r1 = Json::parse(r1Text);
  EXPECT_EQ(r1["replay"]["hits"], run.hits);
  EXPECT_EQ(r1["replay"]["seconds"], run.seconds);
}

TEST_F(ReplayAfterScenesTest, ARunAfterAnotherLevelReplaysToItsEnd) {
  // The bus level first, driven for a while (traffic, hits and all) and left through the menu;
  // then the car's level 0.
  EnterLevel("Garage Bus", "BusLevel");
  Drive(20 * 60);
  EnterLevel("Garage Car", "MainLevel");
  const ReplayOutcome recorded = Drive();
  ASSERT_TRUE(recorded.finished);
  Result<ReplayRun> loaded = ReplayRun::Load(world->Module<ReplaySession>().lastSaved());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ReplayRun run = std::move(loaded).value();
  ExpectSameEnd(PlayFresh(run), run);
}

TEST_F(ReplayAfterScenesTest, ACrashingRunAfterOtherScenesReplaysFrameForFrame) {
  // Hits give the physics many contacts, where the order of pairs and solver rows shows; the
  // levels before leave their own history in the same world.
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, const char*>> route;  // garage, level; the last is recorded
  };
  const Case cases[] = {
      {"menu and garage", {{"Garage Car", "MainLevel"}}},
      {"after the bus level", {{"Garage Bus", "BusLevel"}, {"Garage Car", "MainLevel"}}},
      {"after the same level", {{"Garage Car", "MainLevel"}, {"Garage Car", "MainLevel"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (size_t i = 0; i < c.route.size(); ++i) {
      EnterLevel(c.route[i].first, c.route[i].second);
      if (i + 1 < c.route.size()) Crash(8 * 60);
    }
    const ReplayRun run = Crash(12 * 60);
    ASSERT_EQ(run.scene, "MainLevel");
    ASSERT_GT(run.hits, 0) << "the run should hit something";
    Vec3 position;
    Quat rotation;
    const ReplayOutcome played = PlayFresh(run, &position, &rotation);
    EXPECT_EQ(played.hits, run.hits);
    EXPECT_EQ(played.seconds, run.seconds);
    EXPECT_EQ(position.x, run.position.x);
    EXPECT_EQ(position.z, run.position.z);
    EXPECT_EQ(rotation.y, run.rotation.y);
  }
}

TEST_F(ReplayAfterScenesTest, APauseInTheRunIsAPauseInTheReplay) {
  // The pause screen stops the game's clock for a while; the recorded frames go on. The replay
  // must stop its clock for the same frames.
  EnterLevel("Garage Car", "MainLevel");
  Ref<ParkingAutopilot> pilot = world->CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
  Steps(200);
  Press("Canvas/PauseButton");
  ASSERT_EQ(world->time().timeScale(), 0.0f);
  Steps(150);
  Press("Canvas/Pause/Resume");
  ASSERT_EQ(world->time().timeScale(), 1.0f);
  for (int f = 0; f < 200 * 60 && pilot && !pilot->over(); ++f) Step();
  ASSERT_TRUE(world->Module<ReplaySession>().outcome().finished);
  Result<ReplayRun> loaded = ReplayRun::Load(world->Module<ReplaySession>().lastSaved());
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  ReplayRun run = std::move(loaded).value();
  std::vector<std::pair<int64_t, float>> scales;
  for (const ReplayOp& o : run.ops)
    if (o.op == kTimeScaleOp) scales.push_back({o.frame, o.arg});
  // Stopped from the frame after the press (that frame's clock had already run), for 150 frames.
  ASSERT_EQ(scales.size(), 2u);
  EXPECT_EQ(scales[0].second, 0.0f);
  EXPECT_EQ(scales[1].second, 1.0f);
  EXPECT_EQ(scales[1].first - scales[0].first, 150 + 5 + 1);
  ExpectSameEnd(PlayFresh(run), run);
}

}  // namespace
}  // namespace kerb
