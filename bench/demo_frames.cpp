// Frame times of the self-parking demo drawn in a 1280 x 720 window, one run per layout: the
// first 8 game seconds (the vehicle settles, the autopilot plans, the drive starts) at the
// fixed frame time. Reports the median, the 99th percentile and the longest frame, and the
// resident size at the end. Needs an X display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/store/ProgressStore.h"
#include "game/autopilot/ParkingAutopilot.h"
#include "game/parking/LevelLoader.h"
#include "game/state/FirstRun.h"
#include "game/state/Keys.h"

namespace kerb::bench {

namespace {
struct Vehicle {
  const char* scene;
  VehicleType type;
};
constexpr Vehicle kVehicles[] = {{"MainLevel", VehicleType::Car}, {"BusLevel", VehicleType::Bus}, {"TruckLevel", VehicleType::Truck}};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}
}  // namespace

static void DemoFrames(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
    return;
  }
  Log::SetEcho(false);
  setenv("KERBSIDE_AUDIO", "silent", 0);
  const Vehicle& vehicle = kVehicles[state.range(0)];
  const int level = static_cast<int>(state.range(1));
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kerbside-bench-demo";
  std::vector<double> frames;
  // The main thread's CPU time per frame: on a loaded machine the wall time of a frame also holds
  // waits for a core, while a shader being made is work on this thread.
  std::vector<double> cpuFrames;
  size_t longestAt = 0;
  double longestStep = 0;
  double longest = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(dir);
    std::unique_ptr<ProgressStore> store = ProgressStore::Open(dir);
    WriteFirstRunDefaults(*store, kDefaultStartingScore);
    store->SetInt(Keys::For(vehicle.type)->levelId, level);
    WorldOptions wo;
    wo.store = store.get();
    World world(wo);
    Result<void> r = world.LoadScene(vehicle.scene);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    if (auto* loader = world.FindComponent<LevelLoader>(true); loader && level >= loader->levelCount()) {
      state.SkipWithError("no such layout");
      return;
    }
    WindowOptions windowOptions;
    windowOptions.width = 1280;
    windowOptions.height = 720;
    windowOptions.resizable = false;
    Result<std::unique_ptr<Window>> opened = Window::Open(world.Module<GraphicsWorld>().screen(), windowOptions);
    RendererOptions ro;
    ro.vsync = false;
    Result<std::unique_ptr<Renderer>> created =
        opened ? Renderer::Create(world, *opened.value(), ro) : Result<std::unique_ptr<Renderer>>(opened.failure());
    if (!created) {
      state.SkipWithError(created.error().c_str());
      return;
    }
    std::unique_ptr<Window> window = std::move(opened).value();
    std::unique_ptr<Renderer> renderer = std::move(created).value();
    // As the windowed demo: the route search does not hold a frame.
    world.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>()->planInBackground = true;
    // Part of the load, as the game's first frame after one: every material's shader made
    // (KERBSIDE_BENCH_COLD_SHADERS=1 leaves them to the first frame that draws them, to compare).
    const char* cold = std::getenv("KERBSIDE_BENCH_COLD_SHADERS");
    if (!(cold && *cold == '1')) renderer->Prepare();
    for (int f = 0; f < 8 * 60; ++f) {
      auto start = std::chrono::steady_clock::now();
      const double cpuStart = ThreadCpuMs();
      world.Step(1.0f / 60);
      const double stepMs = ThreadCpuMs() - cpuStart;
      longestStep = std::max(longestStep, stepMs);
      window->HandleEvents();
      renderer->Draw();
      renderer->Finish();
      frames.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      cpuFrames.push_back(ThreadCpuMs() - cpuStart);
      if (frames.back() > longest) {
        longest = frames.back();
        longestAt = static_cast<size_t>(f);
      }
    }
    state.counters["resident_MB"] = ResidentMegabytes();
    renderer.reset();
  }
  std::sort(frames.begin(), frames.end());
  std::sort(cpuFrames.begin(), cpuFrames.end());
  state.counters["longest_frame_index"] = static_cast<double>(longestAt);
  state.counters["cpu_median_ms"] = cpuFrames[cpuFrames.size() / 2];
  state.counters["cpu_longest_ms"] = cpuFrames.back();
  state.counters["cpu_longest_step_ms"] = longestStep;
  auto at = [&](double q) { return frames[std::min(frames.size() - 1, static_cast<size_t>(q * static_cast<double>(frames.size())))]; };
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["longest_ms"] = frames.back();
  state.SetLabel(std::string(vehicle.scene) + " layout " + std::to_string(level));
  std::filesystem::remove_all(dir);
}
// Args: vehicle (0 car, 1 bus, 2 truck), layout.
BENCHMARK(DemoFrames)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 2})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace kerb::bench
