// `kerbside demo`: the self-parking demo. Plays a level headless at full speed with the
// autopilot at the controls and reports the run plus how the level went.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "app/GameWindow.h"
#include "app/HeadlessRunner.h"
#include "app/Modes.h"
#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/core/World.h"
#include "engine/store/ProgressStore.h"
#include "game/ads/AdsManager.h"
#include "game/ads/AdsPreload.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/parking/LevelLoader.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"

namespace kerb::app {

namespace {

struct DemoArgs {
  std::string vehicle = "car";
  int level = -1;
  std::string dataDir;
  uint64_t seed = 1;
  std::string report;
  double seconds = 240;
  bool window = false;    // a window is required
  bool headless = false;  // never a window
  std::string size;
  std::string screenshot;  // the last frame, with a window
};

struct DemoVehicle {
  const char* word;
  const char* scene;
  VehicleType type;
};
constexpr DemoVehicle kVehicles[] = {{"car", "MainLevel", VehicleType::Car},
                                     {"bus", "BusLevel", VehicleType::Bus},
                                     {"truck", "TruckLevel", VehicleType::Truck}};

// A level started on its own has no menu before it: the demo brings the first network's manager
// (kept across the level's reloads) and asks for the interstitial that the finish shows.
void AddLevelAds(World& world) {
  GameObject* ads = world.CreateObject("Ads");
  auto* manager = ads->AddComponent<AdsManager>();
  manager->ANDROID_AppId = "kerbside-app";
  manager->ANDROID_InterstitialId = "kerbside-level-end";
  ads->AddComponent<AdsPreload>()->requestInterstitial = true;
}

// Game seconds the demo runs on after the finish, so the finish screen's frame is in the run.
constexpr double kAfterFinish = 0.5;

int RunDemo(const DemoArgs& a) {
  const DemoVehicle* vehicle = nullptr;
  for (const DemoVehicle& v : kVehicles)
    if (a.vehicle == v.word) vehicle = &v;
  if (!vehicle) {
    std::fprintf(stderr, "kerbside: --vehicle must be car, bus or truck\n");
    return 1;
  }
  const Keys::TypeKeys* keys = Keys::For(vehicle->type);
  std::filesystem::path dir = a.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(a.dataDir);

  // What the menu would have written before the level starts.
  int coinsBefore = 0, level = a.level;
  {
    std::unique_ptr<ProgressStore> store = ProgressStore::Open(dir);
    WriteFirstRunDefaults(*store, kDefaultStartingScore);
    if (level < 0) level = std::max(0, store->GetInt(keys->levelId));
    coinsBefore = store->GetInt(Keys::kCoins);
  }

  RunOptions o;
  o.scene = vehicle->scene;
  o.seconds = a.seconds;
  o.dataDir = dir;
  o.seed = a.seed;
  // A display shows the drive unless the demo is told to stay headless.
  const char* display = std::getenv("DISPLAY");
  const bool wantWindow = a.window || (!a.headless && display && *display && GameWindow::Available());
  GameWindowOptions wo;
  if (wantWindow) {
    if (!a.size.empty() && !GameWindow::ParseSize(a.size, wo.width, wo.height)) {
      std::fprintf(stderr, "kerbside: --size must look like 1280x720 (16 to 16384 pixels a side)\n");
      return 1;
    }
    o.sound = true;
  }
  HeadlessRunner runner(o);
  if (!runner.StartOrSay()) return 1;
  World& world = runner.world();
  if (auto* loader = world.FindComponent<LevelLoader>(true); loader && level >= loader->levelCount()) {
    std::fprintf(stderr, "kerbside: --level %d: the %s levels are 0 to %d\n", level, vehicle->word,
                 loader->levelCount() - 1);
    return 1;
  }
  // The level loader reads the level when the first frame starts it, so a refused level
  // never reaches the store.
  if (runner.store().GetInt(keys->levelId) != level && !runner.store().SetInt(keys->levelId, level)) {
    std::fprintf(stderr, "kerbside: cannot store the level in %s\n", dir.string().c_str());
    return 1;
  }
  // With a window the drive is shown at the speed of the clock; closing it ends the demo.
  std::unique_ptr<GameWindow> window;
  if (wantWindow) {
    Result<std::unique_ptr<GameWindow>> opened = GameWindow::Open(runner, wo);
    if (opened) {
      window = std::move(opened).value();
    } else {
      std::fprintf(stderr, "kerbside: cannot open the window: %s\n", opened.error().c_str());
      if (a.window) return 1;
      std::fprintf(stderr, "kerbside: the demo runs headless\n");
    }
  }
  AddLevelAds(world);
  Ref<ParkingAutopilot> pilot = world.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>();
  // A window shows the wait for the route instead of freezing on it.
  pilot->planInBackground = window != nullptr;
  double stopAt = -1;
  while (runner.StepFrame() && pilot) {
    if (pilot->over() && stopAt < 0) stopAt = world.time().time() + (pilot->finished() ? kAfterFinish : 0);
    if (stopAt >= 0 && world.time().time() >= stopAt) break;
  }
  if (!pilot) {
    std::fprintf(stderr, "kerbside: the autopilot was removed from the game\n");
    return 1;
  }
  if (!pilot->over()) Log::Warning("Autopilot: the demo ran out of time ({} s) before the level ended", a.seconds);

  if (window && !a.screenshot.empty()) {
    if (Result<void> shot = window->SaveScreenshot(a.screenshot, false); !shot) {
      std::fprintf(stderr, "kerbside: screenshot: %s\n", shot.error().c_str());
      return 1;
    }
  }
  Json report = runner.Report();
  const bool finished = pilot->finished();
  const double seconds = finished ? pilot->finishTime() : world.time().time();
  // The vehicle the level placed: the one chosen in the garage (through the vehicle loader).
  GameObject* player = world.FindWithTag("Player");
  const std::string vehicleName = player ? player->transform().root()->gameObject().name() : "";
  report["demo"] = {{"finished", finished}, {"hits", pilot->hits()}, {"seconds", seconds}, {"vehicle", vehicleName}};
  const int coinsAfter = runner.store().GetInt(Keys::kCoins);

  // The report may own standard output; the summary then goes to the error stream.
  std::FILE* say = a.report == "-" ? stderr : stdout;
  std::fprintf(say, "Self-parking demo: %s level %d (%s) %s after %.1f s of game time, %d hit%s; coins %d -> %d\n",
               vehicle->word, level, vehicle->scene, finished ? "finished" : "NOT finished", seconds,
               pilot->hits(), pilot->hits() == 1 ? "" : "s", coinsBefore, coinsAfter);
  if (!finished && !pilot->failure().empty()) std::fprintf(say, "  autopilot: %s\n", pilot->failure().c_str());
  std::fflush(say);
  if (!a.report.empty() && !WriteOutput(a.report, DumpJson(report, 2))) return 1;
  return 0;
}

}  // namespace

int PlayDemoHeadless(const std::string& dataDir) {
  DemoArgs a;
  a.dataDir = dataDir;
  a.headless = true;
  return RunDemo(a);
}

void AddDemoMode(CLI::App& cli, ModeRunner& run) {
  auto args = std::make_shared<DemoArgs>();
  CLI::App* cmd = cli.add_subcommand("demo", "Self-parking demo: the autopilot drives a level headless and parks");
  cmd->add_option("--vehicle", args->vehicle, "car, bus or truck (default car)")
      ->check(CLI::IsMember({"car", "bus", "truck"}));
  cmd->add_option("--level", args->level, "Level index from 0 (default: the stored one)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--data-dir", args->dataDir, "Folder of progress.db")->check(NonEmpty());
  cmd->add_option("--seed", args->seed, "Random seed (default 1)");
  cmd->add_option("--seconds", args->seconds, "Longest game time to run (default 240)")->check(CLI::Range(1.0, 3600.0));
  cmd->add_option("--report", args->report, "Write the JSON report to FILE, or - for standard output")->check(NonEmpty());
  auto* win = cmd->add_flag("--window", args->window, "Show the drive in a window (the default when there is a display)");
  auto* headless = cmd->add_flag("--headless", args->headless, "Run at full speed without a window, even with a display");
  win->excludes(headless);
  cmd->add_option("--size", args->size, "Window size WIDTHxHEIGHT")->excludes(headless);
  cmd->add_option("--screenshot", args->screenshot, "Write the last frame to FILE.png (with --window)")->needs(win);
  cmd->callback([args, &run] { run = [args] { return RunDemo(*args); }; });
}

}  // namespace kerb::app
