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
#include "bench/MemoryMap.h"
#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/store/ProgressStore.h"
#include "game/replay/ReplaySession.h"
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
  double stepMs = 0, drawMs = 0;
  int64_t flushes = 0;
  // Frames as the game's window draws them: no wait for each to be finished, so that a frame's
  // shading overlaps the next one's stepping and set-up as it does for a player (the GL holds at
  // most one frame back: the swap waits for the one before).
  for (auto _ : state) {
    const double t0 = ThreadCpuMs();
    world.Step(1.0f / 60);
    window->HandleEvents();
    const double t1 = ThreadCpuMs();
    renderer->Draw();
    flushes += renderer->flushCount();
    const double t2 = ThreadCpuMs();
    stepMs += t1 - t0;
    drawMs += t2 - t1;
  }
  renderer->Finish();
  const double frames = static_cast<double>(state.iterations());
  state.counters["process_cpu_ms"] = (ProcessCpuMs() - cpuStart) / frames;
  state.counters["main_cpu_ms"] = (stepMs + drawMs) / frames;
  state.counters["main_step_ms"] = stepMs / frames;
  state.counters["main_draw_ms"] = drawMs / frames;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["traffic_cars"] = cars;
  state.counters["resident_MB"] = ResidentMegabytes();
  state.counters["drawn_objects"] = renderer->objectCount();
  state.counters["draw_calls"] = renderer->drawCallCount();
  state.counters["shadow_draw_calls"] = renderer->shadowDrawCallCount();
  state.counters["triangles"] = static_cast<double>(renderer->triangleCount());
  state.counters["gl_flushes"] = static_cast<double>(flushes) / frames;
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
// (registered only when that is set; KERBSIDE_BENCH_SOAK_SIZE=WxH draws a window of that size
// instead of 1280 x 720, for long runs). Reports the resident size once the window draws, at the
// end of each minute and at the end, and its growth after the first two minutes (the warm-up:
// shaders, batches and the software GL's caches fill). That growth, per minute, is the figure to
// hold at zero. Each minute also prints the heap in use and free (a leak grows the one,
// fragmentation the other, the GL's own mappings neither), the resident size by kind of mapping
// and the allocator's arenas (where a growth outside the heap lives), the renderer's caches and
// the world's counts. The growth after 120 game seconds is reported too: on a slow machine the
// two wall minutes end before the level's traffic has been everywhere.
static constexpr double kSoakWarmUpMinutes = 2;
// The same warm-up in game time: the traffic has been through its busiest states by then, however
// slowly the machine draws (ten wall minutes are under two game minutes on a loaded one).
static constexpr double kSoakWarmUpGameSeconds = 120;

struct SoakSample {
  double minute = 0;
  double residentMB = 0;
  double heapUsedMB = 0;
  double heapFreeMB = 0;
  double mappedBlocksMB = 0;  // blocks of the heap in use in mappings of their own (part of "anon")
  MemoryMap map;
  ArenaFigures arenas;
  size_t programs = 0;
  size_t replayFrames = 0;
  double gameSeconds = 0;
};

static SoakSample TakeSoakSample(double minute, World& world, Renderer& renderer) {
  SoakSample s;
  s.minute = minute;
  s.residentMB = ResidentMegabytes();
  const struct mallinfo2 heap = mallinfo2();
  s.heapUsedMB = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
  s.heapFreeMB = static_cast<double>(heap.fordblks) / (1024.0 * 1024.0);
  s.mappedBlocksMB = static_cast<double>(heap.hblkhd) / (1024.0 * 1024.0);
  s.map = ReadMemoryMap();
  s.arenas = ReadArenas();
  const RendererCacheSizes caches = renderer.cacheSizes();
  s.programs = caches.programs;
  s.gameSeconds = static_cast<double>(world.time().time());
  const PhysicsWorld* physics = world.FindModule<PhysicsWorld>();
  if (const ReplaySession* replay = world.FindModule<ReplaySession>()) s.replayFrames = replay->frames();
  std::string kinds;
  for (size_t k = 0; k < static_cast<size_t>(MappingKind::Count); ++k)
    kinds += fmt::format("{}{} {:.1f}", k ? ", " : "", MappingKindName(static_cast<MappingKind>(k)), s.map.residentMB[k]);
  std::fprintf(stderr,
               "soak %5.1f min: resident %.1f MB, heap in use %.1f MB, heap free %.1f MB, drawn objects %d, "
               "batched %d, textures %zu, looks %zu, ui %zu, particles %zu, programs %zu, objects %zu, components %zu, "
               "routines %zu, bodies %d, log lines %zu, replay frames %zu, game %.0f s\n"
               "             by mapping (MB): %s; large blocks %.1f MB; mappings %d, threads %d, arenas %d (first "
               "%.1f MB, others %.1f MB with %.1f MB free)\n",
               minute, s.residentMB, s.heapUsedMB, s.heapFreeMB, renderer.objectCount(), renderer.batchedRendererCount(),
               caches.textures, caches.looks, caches.uiMaterials, caches.particleMaterials, caches.programs,
               world.AllObjects().size(), world.AllComponents().size(), world.routines().Count(),
               physics ? physics->bodyCount() : 0, Log::Lines().size(), s.replayFrames,
               static_cast<double>(world.time().time()), kinds.c_str(), s.mappedBlocksMB, s.map.mappings, s.map.threads,
               s.arenas.arenas, s.arenas.mainSystemMB, s.arenas.otherSystemMB, s.arenas.otherFreeMB);
  return s;
}

// KERBSIDE_BENCH_SOAK_SIZE as "WxH"; 1280 x 720 when unset or not two sizes of 64 to 4096.
static std::pair<int, int> SoakWindowSize() {
  int w = 0, h = 0;
  if (const char* size = std::getenv("KERBSIDE_BENCH_SOAK_SIZE"); size && std::sscanf(size, "%dx%d", &w, &h) == 2 &&
                                                                   w >= 64 && h >= 64 && w <= 4096 && h <= 4096)
    return {w, h};
  return {1280, 720};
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
  const auto [width, height] = SoakWindowSize();
  DrawnWindow drawn = OpenDrawnWindow(world, state, width, height);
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
    const SoakSample& w = samples[warm];
    const double span = last.minute - w.minute;
    state.counters["resident_MB_growth_after_warm_up"] = last.residentMB - w.residentMB;
    state.counters["resident_MB_per_min_after_warm_up"] = (last.residentMB - w.residentMB) / span;
    state.counters["heap_MB_per_min_after_warm_up"] = (last.heapUsedMB - w.heapUsedMB) / span;
    // Where it went: each kind of mapping's growth over the same minutes, in MB.
    for (size_t k = 0; k < static_cast<size_t>(MappingKind::Count); ++k)
      state.counters[fmt::format("growth_MB_{}", MappingKindName(static_cast<MappingKind>(k)))] =
          last.map.residentMB[k] - w.map.residentMB[k];
    state.counters["growth_MB_large_blocks"] = last.mappedBlocksMB - w.mappedBlocksMB;
    // Up and down or a trend: the samples' spread after the warm-up, and the mean of their later
    // half less the mean of their earlier half (a cache filling or a state of the game moves the
    // end sample; only a leak keeps moving the later half's mean away).
    std::vector<double> after;
    for (size_t i = warm; i < samples.size(); ++i) after.push_back(samples[i].residentMB);
    const auto [low, high] = std::minmax_element(after.begin(), after.end());
    state.counters["resident_MB_spread_after_warm_up"] = *high - *low;
    const size_t half = after.size() / 2;
    if (half > 0) {
      double early = 0, late = 0;
      for (size_t i = 0; i < half; ++i) early += after[i];
      for (size_t i = after.size() - half; i < after.size(); ++i) late += after[i];
      state.counters["resident_MB_later_half_less_earlier"] = (late - early) / static_cast<double>(half);
    }
    state.counters["growth_programs"] = static_cast<double>(last.programs) - static_cast<double>(w.programs);
    state.counters["growth_mappings"] = last.map.mappings - w.map.mappings;
  }
  // The growth after the warm-up in game time, per minute of the wall clock after it.
  const auto warmGame = std::find_if(samples.begin(), samples.end(),
                                     [](const SoakSample& x) { return x.gameSeconds >= kSoakWarmUpGameSeconds; });
  if (warmGame != samples.end() && &*warmGame != &last && last.minute > warmGame->minute) {
    state.counters["resident_MB_growth_after_game_warm_up"] = last.residentMB - warmGame->residentMB;
    state.counters["resident_MB_per_min_after_game_warm_up"] =
        (last.residentMB - warmGame->residentMB) / (last.minute - warmGame->minute);
  }
  state.counters["threads"] = last.map.threads;
  state.counters["arenas"] = last.arenas.arenas;
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["game_seconds"] = world.time().time();
  state.counters["window_pixels"] = static_cast<double>(width) * height;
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
