// `kerbside replay FILE`: plays a recorded run back through the level's controls on a store of
// its own, so the player's progress and coins are never touched, and reports how it ended.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/GameWindow.h"
#include "app/HeadlessRunner.h"
#include "app/Modes.h"
#include "engine/base/Json.h"
#include "engine/core/World.h"
#include "engine/store/ProgressStore.h"
#include "game/replay/ReplayFile.h"
#include "game/replay/ReplaySession.h"

namespace kerb::app {

namespace {

// An empty report or screenshot means none is written, and a report of "-" goes to standard
// output.
struct ReplayArgs {
  std::string file;
  std::string dataDir;
  std::string report;
  bool window = false;
  std::string screenshot;
};

// Seconds the finish screen stays on show in the window after the run's last frame.
constexpr double kFinishShown = 3.0;

// Exits with 1 when the file is refused or a window, screenshot or report fails; a run that ends
// differently from its recording still exits with 0.
int RunReplay(const ReplayArgs& a) {
  Result<ReplayRun> loaded = ReplayRun::Load(a.file);
  if (!loaded) {
    std::fprintf(stderr, "kerbside: replay refused: %s\n", loaded.error().c_str());
    return 1;
  }
  const ReplayRun& run = loaded.value();
  std::filesystem::path dir = a.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(a.dataDir);
  RunOptions o;
  o.scene = run.scene;
  o.dataDir = dir;  // plate pictures; the store stays in memory
  o.memoryStore = true;
  // One frame per recorded delta, so 600 deltas make a run of 600 frames.
  o.frames = static_cast<long long>(run.deltas.size());
  o.sound = a.window;
  ReplaySession* session = nullptr;
  // The runner calls this after it creates the world and before it loads the scene, so playback is
  // set up before any frame asks for a delta. Both lambdas hold references to locals here, which
  // must outlive the runner.
  o.beforeScene = [&](World& world) {
    session = &world.Module<ReplaySession>();
    session->StartPlayback(run);
  };
  o.frameDelta = [&](long long frame) { return session ? session->Delta(frame) : 1.0f / 60.0f; };
  {
    // The scene and vehicle must be this build's before anything runs.
    World probe;
    Result<void> playable = run.CheckPlayable(probe);
    if (!playable) {
      std::fprintf(stderr, "kerbside: replay refused: %s: %s\n", a.file.c_str(), playable.error().c_str());
      return 1;
    }
  }
  // Adds 3.0 * 60 = 180 frames: 600 recorded ones become 780, and the session is asked for deltas
  // past the recording's last index.
  if (a.window) o.frames = *o.frames + static_cast<long long>(kFinishShown * 60);
  HeadlessRunner runner(o);
  if (!runner.StartOrSay()) return 1;
  // Declared after the runner so that it is destroyed first: its destructor takes its hooks off
  // the runner.
  std::unique_ptr<GameWindow> window;
  if (a.window) {
    // Real time stays on and only paces the drawing: the runner prefers frameDelta to the window's
    // clock, so the recorded steps hold.
    GameWindowOptions wo;
    Result<std::unique_ptr<GameWindow>> opened = GameWindow::Open(runner, wo);
    if (!opened) {
      std::fprintf(stderr, "kerbside: cannot open the window: %s\n", opened.error().c_str());
      return 1;
    }
    window = std::move(opened).value();
  }
  // Closing the window ends this early, and the report then covers only what was played.
  runner.RunToEnd();
  if (window && !a.screenshot.empty()) {
    if (Result<void> shot = window->SaveScreenshot(a.screenshot, false); !shot) {
      std::fprintf(stderr, "kerbside: screenshot: %s\n", shot.error().c_str());
      return 1;
    }
  }
  // The session belongs to the runner's world, so the outcome is read while the runner is alive.
  const ReplayOutcome& out = session->outcome();
  Json report = runner.Report();
  report["replay"] = {{"finished", out.finished}, {"hits", out.hits}, {"seconds", out.seconds}};
  // Seconds are compared exactly, so even a tiny drift counts as a different ending.
  const bool same = out.finished == run.finished && out.hits == run.hits && out.seconds == run.seconds;
  std::FILE* say = a.report == "-" ? stderr : stdout;
  std::fprintf(say, "Replay: %s level %d (%s, %s) %s after %.1f s of game time, %d hit%s%s\n", run.vehicleType.c_str(),
               run.layout, run.scene.c_str(), run.vehicle.c_str(), out.finished ? "finished" : "NOT finished", out.seconds,
               out.hits, out.hits == 1 ? "" : "s", same ? "" : " (the recording ended differently)");
  std::fflush(say);
  if (!a.report.empty() && !WriteOutput(a.report, report.dump(2))) return 1;
  return 0;
}

}  // namespace

void AddReplayMode(CLI::App& cli, ModeRunner& run) {
  auto args = std::make_shared<ReplayArgs>();
  CLI::App* cmd = cli.add_subcommand("replay", "Play a recorded best run back (never touches the progress or coins)");
  cmd->add_option("file", args->file, "Replay file (DATA-DIR/replays/<type>-level<N>.json)")->required();
  cmd->add_option("--data-dir", args->dataDir, "Data folder (for its plate pictures)");
  cmd->add_option("--report", args->report, "Write the JSON report to FILE, or - for standard output");
  auto* win = cmd->add_flag("--window", args->window, "Show the run in a window");
  cmd->add_option("--screenshot", args->screenshot, "Write the last frame to FILE.png (with --window)")->needs(win);
  // The shared arguments outlive this function: parsing fills them in, and the stored mode reads
  // them later.
  cmd->callback([args, &run] { run = [args] { return RunReplay(*args); }; });
}

}  // namespace kerb::app
