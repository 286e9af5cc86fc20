// `kerbside run`: a headless run of one scene that writes a JSON report.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>

#include "app/GameWindow.h"
#include "app/HeadlessRunner.h"
#include "app/Modes.h"
#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/core/World.h"

namespace kerb::app {

bool WriteOutput(const std::string& target, const std::string& text) {
  if (target == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
      std::fprintf(stderr, "kerbside: writing the report to standard output failed\n");
      return false;
    }
    return true;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "kerbside: cannot write %s\n", ValidUtf8(target).c_str());
    return false;
  }
  out << text << '\n';
  out.close();
  if (!out) {
    // A full disk shows only when the bytes leave the buffer.
    std::fprintf(stderr, "kerbside: writing %s failed (disk full?)\n", ValidUtf8(target).c_str());
    return false;
  }
  return true;
}

namespace {
// A million seconds (eleven days) and a hundred million frames: far past any run, far below
// what a frame counter or a double's whole numbers can hold.
constexpr double kMaxRunSeconds = 1e6;
constexpr long long kMaxRunFrames = 100000000;

// Opens the run's window; a failure is said on stderr.
std::unique_ptr<GameWindow> OpenWindowOrSay(HeadlessRunner& runner, const GameWindowOptions& options) {
  Result<std::unique_ptr<GameWindow>> window = GameWindow::Open(runner, options);
  if (!window) {
    std::fprintf(stderr, "kerbside: cannot open the window: %s\n", window.error().c_str());
    return nullptr;
  }
  return std::move(window).value();
}

// Runs to the end; the report on success, nothing (and the reason on stderr) on failure.
std::optional<Json> RunHeadless(const RunOptions& o) {
  HeadlessRunner runner(o);
  if (!runner.StartOrSay()) return std::nullopt;
  runner.RunToEnd();
  return runner.Report();
}

struct RunArgs {
  RunOptions options;
  double seconds = -1;
  long long frames = -1;
  std::string dataDir;
  std::string report;
  bool window = false;
  std::string screenshot;
  std::string size;
};

// Runs the scene in a window: each stepped frame is drawn, the last one saved if asked. An
// interactive run (no screenshot, no length given) goes on until the player closes the window.
int RunInWindow(RunOptions o, const RunArgs& args, Json& report) {
  GameWindowOptions wo;
  if (!args.size.empty() && !GameWindow::ParseSize(args.size, wo.width, wo.height)) {
    std::fprintf(stderr, "kerbside: --size must look like 1280x720 (16 to 16384 pixels a side)\n");
    return 1;
  }
  bool interactive = args.screenshot.empty() && !o.frames && !o.seconds;
  if (interactive) o.frames = std::numeric_limits<long long>::max() / 2;
  wo.realTime = interactive;
  o.sound = true;
  HeadlessRunner runner(o);
  if (!runner.StartOrSay()) return 1;
  std::unique_ptr<GameWindow> window = OpenWindowOrSay(runner, wo);
  if (!window) return 1;
  runner.RunToEnd();
  if (!args.screenshot.empty()) {
    // A run of no frames still shows the scene as loaded.
    if (Result<void> shot = window->SaveScreenshot(args.screenshot, runner.world().time().frameCount() == 0); !shot) {
      std::fprintf(stderr, "kerbside: screenshot: %s\n", shot.error().c_str());
      return 1;
    }
  }
  report = runner.Report();
  return 0;
}
}  // namespace

void AddRunMode(CLI::App& cli, ModeRunner& run) {
  auto args = std::make_shared<RunArgs>();
  CLI::App* cmd = cli.add_subcommand("run", "Run a scene at a fixed frame time and report on it (headless, or drawn with --window)");
  cmd->add_option("--scene", args->options.scene, "Scene name (content/scenes/NAME.json)")->required();
  // Bounded so a length always turns into a frame count that can be run (and NaN is refused).
  auto* sec = cmd->add_option("--seconds", args->seconds, "Unscaled seconds to run (default 10)")
                  ->check(CLI::Range(0.0, kMaxRunSeconds));
  auto* fr = cmd->add_option("--frames", args->frames, "Frames to run")->check(CLI::Range(0LL, kMaxRunFrames));
  sec->excludes(fr);
  fr->excludes(sec);
  cmd->add_option("--frame-time", args->options.frameTime, "Seconds per frame (default 1/60)")
      ->check(CLI::Range(1e-4, 1.0));
  cmd->add_option("--script", args->options.script, "Input script (JSON, see docs/input-script.md)");
  cmd->add_option("--data-dir", args->dataDir, "Folder of progress.db")->check(NonEmpty());
  cmd->add_option("--seed", args->options.seed, "Random seed (default 1)");
  cmd->add_option("--report", args->report, "Write the JSON report to FILE, or - for standard output")->check(NonEmpty());
  auto* win = cmd->add_flag("--window", args->window,
                            "Play in a window (needs a display): with the keyboard, mouse or touch unless --script "
                            "drives; until closed unless --frames, --seconds or --screenshot is given");
  cmd->add_option("--screenshot", args->screenshot, "Write the last frame to FILE.png (with --window; 10 s unless --frames)")->needs(win);
  cmd->add_option("--size", args->size, "Window size WIDTHxHEIGHT (with --window; default: the game's resolution)")
      ->needs(win);
  cmd->callback([args, &run] {
    run = [args]() -> int {
      RunOptions o = args->options;
      // -1 means not given; anything else (NaN too) goes to the runner's checks.
      if (args->seconds != -1) o.seconds = args->seconds;
      if (args->frames != -1) o.frames = args->frames;
      o.dataDir = args->dataDir;
      std::optional<Json> report;
      if (args->window) {
        Json r;
        if (int rc = RunInWindow(o, *args, r); rc != 0) return rc;
        report = std::move(r);
      } else {
        report = RunHeadless(o);
      }
      if (!report) return 1;
      if (!args->report.empty() && !WriteOutput(args->report, DumpJson(*report, 2))) return 1;
      return 0;
    };
  });
}

void AddPlayOptions(CLI::App& cli, PlayArgs& args) {
  cli.add_option("--data-dir", args.dataDir, "Folder of progress.db and ad-networks.json (playing without a mode)")
      ->check(NonEmpty());
  cli.add_option("--size", args.size, "Window size WIDTHxHEIGHT for this run (default: the stored resolution)");
  cli.add_flag("--fullscreen", args.fullScreen, "Play on the full screen for this run");
}

bool AnyPlayOption(const CLI::App& cli) {
  for (const char* name : {"--data-dir", "--size", "--fullscreen"})
    if (cli.count(name) > 0) return true;
  return false;
}

namespace {
// The game in its window: the main menu first; closing the window (or the menu's quit) ends it.
int PlayInWindow(const PlayArgs& args) {
  GameWindowOptions wo;
  if (!args.size.empty() && !GameWindow::ParseSize(args.size, wo.width, wo.height)) {
    std::fprintf(stderr, "kerbside: --size must look like 1280x720 (16 to 16384 pixels a side)\n");
    return 1;
  }
  wo.fullScreen = args.fullScreen;
  RunOptions o;
  o.scene = "MainMenu";
  o.frames = std::numeric_limits<long long>::max() / 2;
  o.sound = true;
  o.dataDir = args.dataDir;
  HeadlessRunner runner(o);
  if (!runner.StartOrSay()) return 1;
  std::unique_ptr<GameWindow> window = OpenWindowOrSay(runner, wo);
  if (!window) return 1;
  runner.RunToEnd();
  return 0;
}
}  // namespace

int PlayDefault(const PlayArgs& args) {
  if (GameWindow::Available() && std::getenv("DISPLAY") && *std::getenv("DISPLAY")) return PlayInWindow(args);
  if (!args.size.empty() || args.fullScreen) std::fprintf(stderr, "kerbside: no display: --size and --fullscreen do nothing\n");
  return PlayDemoHeadless(args.dataDir);
}

}  // namespace kerb::app
