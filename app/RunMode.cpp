// `kerbside run`: a headless run of one scene that writes a JSON report.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>

#include "app/HeadlessRunner.h"
#include "app/Modes.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#if KERBSIDE_HAS_RENDER
#include "engine/render/Renderer.h"
#endif

namespace kerb::app {

bool WriteOutput(const std::string& target, const std::string& text) {
  if (target == "-") {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return true;
  }
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "kerbside: cannot write %s\n", target.c_str());
    return false;
  }
  out << text << '\n';
  return bool(out);
}

namespace {
// Runs to the end; the report on success, nothing (and the reason on stderr) on failure.
std::optional<Json> RunHeadless(const RunOptions& o) {
  HeadlessRunner runner(o);
  std::string error;
  if (!runner.Start(error)) {
    std::fprintf(stderr, "kerbside: %s\n", error.c_str());
    return std::nullopt;
  }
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

// Runs the scene in a window: each stepped frame is drawn, the last one saved if asked.
int RunInWindow(HeadlessRunner& runner, const RunArgs& args) {
#if KERBSIDE_HAS_RENDER
  RendererOptions ro;
  ro.vsync = false;  // a scripted run steps at its own frame time
  if (!args.size.empty() && std::sscanf(args.size.c_str(), "%dx%d", &ro.width, &ro.height) != 2) {
    std::fprintf(stderr, "kerbside: --size must look like 1280x720\n");
    return 1;
  }
  std::string error;
  std::unique_ptr<Renderer> renderer = Renderer::Create(runner.world(), ro, error);
  if (!renderer) {
    std::fprintf(stderr, "kerbside: cannot open the window: %s\n", error.c_str());
    return 1;
  }
  runner.SetFrameHook([&renderer] {
    bool open = renderer->HandleWindowEvents();
    renderer->Draw();
    return open;
  });
  runner.RunToEnd();
  if (!args.screenshot.empty()) {
    // A run of no frames still shows the scene as loaded.
    if (runner.world().time().frameCount() == 0) renderer->Draw();
    if (!renderer->SaveScreenshot(args.screenshot, error)) {
      std::fprintf(stderr, "kerbside: screenshot: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
#else
  (void)runner;
  (void)args;
  std::fprintf(stderr, "kerbside: this build has no window renderer (OGRE was not found)\n");
  return 1;
#endif
}
}  // namespace

void AddRunMode(CLI::App& cli, ModeRunner& run) {
  auto args = std::make_shared<RunArgs>();
  CLI::App* cmd = cli.add_subcommand("run", "Run a scene headless at a fixed frame time and report on it");
  cmd->add_option("--scene", args->options.scene, "Scene name (content/scenes/NAME.json)")->required();
  auto* sec = cmd->add_option("--seconds", args->seconds, "Unscaled seconds to run (default 10)")
                  ->check(CLI::NonNegativeNumber);
  auto* fr = cmd->add_option("--frames", args->frames, "Frames to run")->check(CLI::NonNegativeNumber);
  sec->excludes(fr);
  fr->excludes(sec);
  cmd->add_option("--frame-time", args->options.frameTime, "Seconds per frame (default 1/60)")
      ->check(CLI::Range(1e-4, 1.0));
  cmd->add_option("--script", args->options.script, "Input script (JSON, see docs/input-script.md)");
  cmd->add_option("--data-dir", args->dataDir, "Folder of progress.db");
  cmd->add_option("--seed", args->options.seed, "Random seed (default 1)");
  cmd->add_option("--report", args->report, "Write the JSON report to FILE, or - for standard output");
  auto* win = cmd->add_flag("--window", args->window, "Draw the frames in a window (needs a display)");
  cmd->add_option("--screenshot", args->screenshot, "Write the last frame to FILE.png (with --window)")->needs(win);
  cmd->add_option("--size", args->size, "Window size WIDTHxHEIGHT (with --window; default: the game's resolution)")
      ->needs(win);
  cmd->callback([args, &run] {
    run = [args]() -> int {
      RunOptions o = args->options;
      if (args->seconds >= 0) o.seconds = args->seconds;
      if (args->frames >= 0) o.frames = args->frames;
      o.dataDir = args->dataDir;
      std::optional<Json> report;
      if (args->window) {
        HeadlessRunner runner(o);
        std::string error;
        if (!runner.Start(error)) {
          std::fprintf(stderr, "kerbside: %s\n", error.c_str());
          return 1;
        }
        if (int rc = RunInWindow(runner, *args); rc != 0) return rc;
        report = runner.Report();
      } else {
        report = RunHeadless(o);
      }
      if (!report) return 1;
      if (!args->report.empty() && !WriteOutput(args->report, report->dump(2))) return 1;
      return 0;
    };
  });
}

int PlayDefault() {
  // Without a window the game plays its car level headless for a minute and says how it went.
  RunOptions o;
  o.scene = "MainLevel";
  o.seconds = 60;
  std::optional<Json> report = RunHeadless(o);
  if (!report) return 1;
  const Json& r = *report;
  std::printf("Played \"%s\" headless for %lld frames (%.1f s of game time).\n",
              r["scene"].get<std::string>().c_str(), r["frames"].get<long long>(), r["time"].get<double>());
  return 0;
}

}  // namespace kerb::app
