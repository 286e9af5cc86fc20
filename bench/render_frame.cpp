// Frame time of the level scenes drawn in a 1280 x 720 window (the car levels with 30 traffic
// cars): simulation and drawing together, at several quality levels. Needs an X display (`make bench`
// runs it under xvfb-run when there is none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <ctime>
#include <filesystem>
#include <memory>

#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#include "engine/store/ProgressStore.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb::bench {

// Resident size of the process, in MB.
static double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// CPU time of every thread of the process (the software rasteriser's included): steadier than
// the wall time on a shared machine, where the rasteriser's threads wait for cores.
static double ProcessCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

static void LevelFrame(benchmark::State& state, const char* scene) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
    return;
  }
  Log::SetEcho(false);
  setenv("KERBSIDE_AUDIO", "silent", 0);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kerbside-bench-render";
  std::filesystem::remove_all(dir);
  std::unique_ptr<ProgressStore> store = ProgressStore::Open(dir);
  WorldOptions wo;
  wo.store = store.get();
  World world(wo);
  Result<void> r = world.LoadScene(scene);
  if (!r.ok()) {
    state.SkipWithError(r.error().c_str());
    return;
  }
  {
    auto& qs = world.Module<GraphicsWorld>().quality();
    auto levels = qs.levels();
    auto& l = levels[static_cast<size_t>(state.range(0))];
    if (const char* e = std::getenv("XP_SHADOW")) l.shadowResolution = std::atoi(e);
    if (const char* e = std::getenv("XP_AA")) l.antiAliasing = std::atoi(e);
    if (const char* e = std::getenv("XP_LIGHTS")) l.pixelLightCount = std::atoi(e);
    if (const char* e = std::getenv("XP_SDIST")) l.shadowDistance = std::atof(e);
    qs.SetLevels(levels);
    qs.SetQualityLevel(static_cast<int>(state.range(0)));
  }
  for (int i = 0; i < 5; ++i) world.Step(1.0f / 60);
  int cars = 0;
  if (TrafficLaneManager* traffic = TrafficLaneManager::Instance) {
    traffic->SpawnTrafficUntil(30, 2000);
    cars = static_cast<int>(traffic->GetCarData().size());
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
  // Shaders are made on first sight: keep that out of the timing.
  for (int i = 0; i < 10; ++i) {
    world.Step(1.0f / 60);
    renderer->Draw();
  }
  renderer->Finish();
  const double cpuStart = ProcessCpuMs();
  for (auto _ : state) {
    world.Step(1.0f / 60);
    window->HandleEvents();
    renderer->Draw();
    renderer->Finish();
  }
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuStart) / static_cast<double>(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["traffic_cars"] = cars;
  state.counters["resident_MB"] = ResidentMegabytes();
  state.counters["drawn_objects"] = renderer->objectCount();
  state.counters["draw_calls"] = renderer->drawCallCount();
  state.counters["batched_renderers"] = renderer->batchedRendererCount();
  state.SetLabel(world.Module<GraphicsWorld>().quality().current().name);
  renderer.reset();
  std::filesystem::remove_all(dir);
}
// Windowed MainLevel with 30 traffic cars at "Good" for KERBSIDE_BENCH_SOAK_MINUTES minutes
// (registered only when that is set): the resident size after the first minute, at the end and
// at its highest, to show the drawing keeps no growing caches.
static void Soak(benchmark::State& state, double minutes) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) {
    state.SkipWithError("no X display: run under xvfb-run -a -s \"-screen 0 1280x720x24\"");
    return;
  }
  Log::SetEcho(false);
  setenv("KERBSIDE_AUDIO", "silent", 0);
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "kerbside-bench-soak";
  std::filesystem::remove_all(dir);
  std::unique_ptr<ProgressStore> store = ProgressStore::Open(dir);
  WorldOptions wo;
  wo.store = store.get();
  World world(wo);
  Result<void> r = world.LoadScene("MainLevel");
  if (!r.ok()) {
    state.SkipWithError(r.error().c_str());
    return;
  }
  world.Module<GraphicsWorld>().quality().SetQualityLevel(3);
  for (int i = 0; i < 5; ++i) world.Step(1.0f / 60);
  if (TrafficLaneManager* traffic = TrafficLaneManager::Instance) traffic->SpawnTrafficUntil(30, 2000);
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
  using Clock = std::chrono::steady_clock;
  double afterMinute = 0, highest = 0;
  long frames = 0;
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    for (;;) {
      world.Step(1.0f / 60);
      window->HandleEvents();
      renderer->Draw();
      renderer->Finish();
      ++frames;
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
      const double mb = ResidentMegabytes();
      highest = std::max(highest, mb);
      if (afterMinute == 0 && elapsed >= 60) afterMinute = mb;
      if (elapsed >= minutes * 60) break;
    }
  }
  state.counters["resident_MB_after_1_min"] = afterMinute;
  state.counters["resident_MB_end"] = ResidentMegabytes();
  state.counters["resident_MB_highest"] = highest;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["game_seconds"] = world.time().time();
  renderer.reset();
  std::filesystem::remove_all(dir);
}

[[maybe_unused]] static const bool kSoakRegistered = [] {
  const char* minutes = std::getenv("KERBSIDE_BENCH_SOAK_MINUTES");
  if (minutes && std::atof(minutes) > 0)
    benchmark::RegisterBenchmark("Soak/MainLevel/Good", Soak, std::atof(minutes))
        ->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
  return true;
}();

// Quality levels: 0 "Fastest", 1 "Fast" (no shadows), 3 "Good" (the default), 5 "Fantastic". A
// fixed count of frames: each run loads the level and builds its navigation mesh again. The night
// scene adds the lamps' lights, flares and shafts and the vehicle's lights.
BENCHMARK_CAPTURE(LevelFrame, MainLevel, "MainLevel")
    ->Arg(0)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(150);
BENCHMARK_CAPTURE(LevelFrame, MainLevelNight, "MainLevelNight")
    ->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(150);
BENCHMARK_CAPTURE(LevelFrame, TruckLevel, "TruckLevel")
    ->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(150);

}  // namespace kerb::bench
