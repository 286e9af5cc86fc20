// Frame time of the level scenes drawn in a 1280 x 720 window (the car levels with 30 traffic
// cars): simulation and drawing together, at several quality levels. Needs an X display (`make bench`
// runs it under xvfb-run when there is none).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/DrawnBench.h"
#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/store/ProgressStore.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb::bench {

static void LevelFrame(benchmark::State& state, const char* scene) {
  if (!HasDisplay(state)) return;
  Log::SetEcho(false);
  setenv("KERBSIDE_AUDIO", "silent", 0);
  std::filesystem::path dir = FreshFolder("kerbside-bench-render");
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
    if (const char* e = std::getenv("XP_SPLITS")) l.shadowSplits = std::atoi(e);
    if (const char* e = std::getenv("XP_SMOOTH")) l.smoothEdges = std::atoi(e) != 0;
    qs.SetLevels(levels);
    qs.SetQualityLevel(static_cast<int>(state.range(0)));
  }
  for (int i = 0; i < 5; ++i) world.Step(1.0f / 60);
  int cars = 0;
  if (TrafficLaneManager* traffic = TrafficLaneManager::Instance) {
    traffic->SpawnTrafficUntil(30, 2000);
    cars = static_cast<int>(traffic->GetCarData().size());
  }
  DrawnWindow drawn = OpenDrawnWindow(world, state);
  if (!drawn) return;
  Window* window = drawn.window.get();
  std::unique_ptr<Renderer>& renderer = drawn.renderer;
  // Shaders are made on first sight: keep that out of the timing.
  for (int i = 0; i < 10; ++i) {
    world.Step(1.0f / 60);
    renderer->Draw();
  }
  renderer->Finish();
  const double cpuStart = ProcessCpuMs();
  // The main thread's own CPU per frame (stepping, the mirror, OGRE, the GL's vertex work and
  // binning): a wait for the rasteriser's threads is not in it, so it holds on a loaded machine.
  double stepMs = 0, drawMs = 0, finishMs = 0;
  for (auto _ : state) {
    const double t0 = ThreadCpuMs();
    world.Step(1.0f / 60);
    window->HandleEvents();
    const double t1 = ThreadCpuMs();
    renderer->Draw();
    const double t2 = ThreadCpuMs();
    renderer->Finish();
    const double t3 = ThreadCpuMs();
    stepMs += t1 - t0;
    drawMs += t2 - t1;
    finishMs += t3 - t2;
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuStart) / frames;
  state.counters["main_cpu_ms"] = (stepMs + drawMs + finishMs) / frames;
  state.counters["main_step_ms"] = stepMs / frames;
  state.counters["main_draw_ms"] = drawMs / frames;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["traffic_cars"] = cars;
  state.counters["resident_MB"] = ResidentMegabytes();
  state.counters["drawn_objects"] = renderer->objectCount();
  state.counters["draw_calls"] = renderer->drawCallCount();
  state.counters["shadow_draw_calls"] = renderer->shadowDrawCallCount();
  state.counters["triangles"] = static_cast<double>(renderer->triangleCount());
  state.counters["batched_renderers"] = renderer->batchedRendererCount();
  state.SetLabel(world.Module<GraphicsWorld>().quality().current().name);
  // KERBSIDE_BENCH_SCREENSHOTS=DIR: the last frame of each run as DIR/SCENE-LEVEL.png, to see what
  // a change to the drawing did at every level.
  if (const char* shots = std::getenv("KERBSIDE_BENCH_SCREENSHOTS"); shots && *shots) {
    std::filesystem::path file = std::filesystem::path(shots) /
                                 (std::string(scene) + "-" + world.Module<GraphicsWorld>().quality().current().name + ".png");
    if (Result<void> saved = renderer->SaveScreenshot(file.string()); !saved) state.SkipWithError(saved.error().c_str());
  }
  renderer.reset();
  std::filesystem::remove_all(dir);
}
// Windowed MainLevel with 30 traffic cars at "Good" for KERBSIDE_BENCH_SOAK_MINUTES minutes
// (registered only when that is set). Reports the resident size once the window draws, at the end
// of each minute and at the end, and its growth after the first two minutes (the warm-up: shaders,
// batches and the software GL's caches fill). That growth, per minute, is the figure to hold at
// zero. Each minute also prints the heap in use and free (a leak grows the one, fragmentation the
// other, the GL's own mappings neither), the renderer's caches and the world's counts.
static constexpr double kSoakWarmUpMinutes = 2;

struct SoakSample {
  double minute = 0;
  double residentMB = 0;
  double heapUsedMB = 0;
  double heapFreeMB = 0;
};

static SoakSample TakeSoakSample(double minute, World& world, Renderer& renderer) {
  SoakSample s;
  s.minute = minute;
  s.residentMB = ResidentMegabytes();
  const struct mallinfo2 heap = mallinfo2();
  s.heapUsedMB = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
  s.heapFreeMB = static_cast<double>(heap.fordblks) / (1024.0 * 1024.0);
  const RendererCacheSizes caches = renderer.cacheSizes();
  const PhysicsWorld* physics = world.FindModule<PhysicsWorld>();
  std::fprintf(stderr,
               "soak %5.1f min: resident %.1f MB, heap in use %.1f MB, heap free %.1f MB, drawn objects %d, "
               "batched %d, textures %zu, looks %zu, ui %zu, particles %zu, objects %zu, components %zu, "
               "routines %zu, bodies %d, log lines %zu, game %.0f s\n",
               minute, s.residentMB, s.heapUsedMB, s.heapFreeMB, renderer.objectCount(), renderer.batchedRendererCount(),
               caches.textures, caches.looks, caches.uiMaterials, caches.particleMaterials, world.AllObjects().size(),
               world.AllComponents().size(), world.routines().Count(), physics ? physics->bodyCount() : 0,
               Log::Lines().size(), static_cast<double>(world.time().time()));
  return s;
}

static void Soak(benchmark::State& state, double minutes) {
  if (!HasDisplay(state)) return;
  Log::SetEcho(false);
  setenv("KERBSIDE_AUDIO", "silent", 0);
  std::filesystem::path dir = FreshFolder("kerbside-bench-soak");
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
  DrawnWindow drawn = OpenDrawnWindow(world, state);
  if (!drawn) return;
  Window* window = drawn.window.get();
  std::unique_ptr<Renderer>& renderer = drawn.renderer;
  using Clock = std::chrono::steady_clock;
  std::vector<SoakSample> samples;
  double highest = 0;
  long frames = 0;
  for (auto _ : state) {
    world.Step(1.0f / 60);
    renderer->Draw();
    renderer->Finish();
    ++frames;
    samples.push_back(TakeSoakSample(0, world, *renderer));
    const Clock::time_point start = Clock::now();
    for (;;) {
      world.Step(1.0f / 60);
      window->HandleEvents();
      renderer->Draw();
      renderer->Finish();
      ++frames;
      const double elapsed = std::chrono::duration<double>(Clock::now() - start).count() / 60;
      highest = std::max(highest, ResidentMegabytes());
      const bool done = elapsed >= minutes;
      if (done || elapsed >= static_cast<double>(samples.size()))
        samples.push_back(TakeSoakSample(done ? elapsed : std::floor(elapsed), world, *renderer));
      if (done) break;
    }
  }
  const SoakSample& first = samples.front();
  const SoakSample& last = samples.back();
  state.counters["resident_MB_start"] = first.residentMB;
  for (size_t i = 1; i + 1 < samples.size(); ++i)
    state.counters[fmt::format("resident_MB_min_{:02}", i)] = samples[i].residentMB;
  state.counters["resident_MB_end"] = last.residentMB;
  state.counters["resident_MB_highest"] = highest;
  state.counters["heap_MB_start"] = first.heapUsedMB;
  state.counters["heap_MB_end"] = last.heapUsedMB;
  // The growth after the warm-up, per minute: from the sample at its end to the last one.
  const size_t warm = static_cast<size_t>(kSoakWarmUpMinutes);
  if (warm < samples.size() - 1 && last.minute > samples[warm].minute) {
    const double span = last.minute - samples[warm].minute;
    state.counters["resident_MB_growth_after_warm_up"] = last.residentMB - samples[warm].residentMB;
    state.counters["resident_MB_per_min_after_warm_up"] = (last.residentMB - samples[warm].residentMB) / span;
    state.counters["heap_MB_per_min_after_warm_up"] = (last.heapUsedMB - samples[warm].heapUsedMB) / span;
  }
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
