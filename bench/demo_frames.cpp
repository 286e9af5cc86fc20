// Frame times of the self-parking demo drawn in a 1280 x 720 window, one run per layout: the
// first 8 game seconds after the level's entry (the vehicle settles, the autopilot plans, the
// drive starts) at the fixed frame time. Reports the entry's length, the median, the 99th
// percentile and the longest played frame, and the resident size at the end. Needs an X
// display (run under xvfb-run).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/LoadFrames.h"
#include "bench/DrawnBench.h"
#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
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

}  // namespace

static void DemoFrames(benchmark::State& state) {
  if (!HasDisplay(state)) return;
  Log::SetEcho(false);
  setenv("KERBSIDE_AUDIO", "silent", 0);
  const Vehicle& vehicle = kVehicles[state.range(0)];
  const int level = static_cast<int>(state.range(1));
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kerbside-bench-demo";
  std::vector<double> frames;
  // The main thread's CPU time per frame: on a loaded machine the wall time of a frame also holds
  // waits for a core, while a shader being made is work on this thread.
  std::vector<double> cpuFrames;
  size_t longestAt = 0;
  double longestStep = 0;
  double longest = 0;
  double loadMs = 0;
  int entryFrames = 0;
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
    DrawnWindow drawn = OpenDrawnWindow(world, state);
    if (!drawn) return;
    Window* window = drawn.window.get();
    std::unique_ptr<Renderer>& renderer = drawn.renderer;
    // As the windowed demo: the route search does not hold a frame.
    world.CreateObject("Autopilot")->AddComponent<ParkingAutopilot>()->planInBackground = true;
    // The load, as the game's window does it (app/LoadFrames.h): a level reloads itself at the
    // end of its first frame, so frames are stepped until one has run on the scene loaded last;
    // that frame is drawn by Prepare() (every material's shader, the batches, the meshes'
    // buffers made). KERBSIDE_BENCH_COLD_SHADERS=1 draws it as a plain frame, to compare.
    const char* cold = std::getenv("KERBSIDE_BENCH_COLD_SHADERS");
    const auto loadStart = std::chrono::steady_clock::now();
    app::LoadFrames load(world);
    do {
      world.Step(1.0f / 60);
      ++entryFrames;
      window->HandleEvents();
    } while (load.AfterStep() == app::LoadFrames::Drawing::Skip);
    if (cold && *cold == '1')
      renderer->Draw();
    else
      renderer->Prepare();
    renderer->Finish();
    loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count();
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
  state.counters["entry_frames"] = entryFrames;
  state.counters["entry_ms"] = loadMs;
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
