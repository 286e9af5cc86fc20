// Game seconds per wall second of the shipped levels stepped headless at the fixed frame time
// for 120 game seconds (the scene load and its navigation mesh are outside the timing), and the
// car level again with 300 traffic cars.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/store/ProgressStore.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb::bench {

namespace {
constexpr double kGameSeconds = 120;
constexpr float kFrame = 1.0f / 60;
const char* const kScenes[] = {"MainLevel", "BusLevel", "TruckLevel"};
}  // namespace

static void LevelStep(benchmark::State& state) {
  Log::SetEcho(false);
  setenv("KERBSIDE_AUDIO", "silent", 0);
  const std::string scene = kScenes[state.range(0)];
  const int wantedCars = static_cast<int>(state.range(1));
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kerbside-bench-step-" + scene);
  int cars = 0;
  double digest = 0;
  double gameSeconds = 0, wallSeconds = 0;
  double frameHookComponents = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    std::unique_ptr<ProgressStore> store = ProgressStore::Open(dir);
    WorldOptions wo;
    wo.store = store.get();
    auto world = std::make_unique<World>(wo);
    Result<void> r = world->LoadScene(scene);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    world->Step(kFrame);
    if (wantedCars > 0)
      if (TrafficLaneManager* traffic = TrafficLaneManager::Instance) {
        // The level starts its traffic once the player's vehicle is handed over.
        for (int f = 0; f < 600 && traffic->GetTotalAIVehicles() == 0; ++f) world->Step(kFrame);
        // Random spawns stop at about 30 (a random place is soon too close to a car or the
        // player): the rest are set along the lanes. The city's ordinary lanes hold 300 cars
        // only at a keeping distance of 5.4 units (the longest car, the van, is 5.2).
        traffic->DistanceBetweenVehicles = 5.4f;
        traffic->FillLanesUntil(wantedCars);
        if (traffic->GetTotalAIVehicles() < wantedCars) {
          state.SkipWithError(("the lanes hold only " + std::to_string(traffic->GetTotalAIVehicles()) + " cars").c_str());
          return;
        }
      }
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    // KERBSIDE_BENCH_GAME_SECONDS shortens the run (for a count of instructions under a profiler).
    const char* seconds = std::getenv("KERBSIDE_BENCH_GAME_SECONDS");
    const double runSeconds = seconds && std::atof(seconds) > 0 ? std::atof(seconds) : kGameSeconds;
    const int frames = static_cast<int>(runSeconds / kFrame + 0.5);
    for (int f = 0; f < frames; ++f) world->Step(kFrame);
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gameSeconds += frames * static_cast<double>(kFrame);
    state.PauseTiming();
    frameHookComponents = static_cast<double>(world->HookPassLength(Component::kFrameHook));
    if (TrafficLaneManager* traffic = TrafficLaneManager::Instance) {
      cars = traffic->GetTotalAIVehicles();
      // Where the cars ended up, folded into one number: equal runs give equal figures.
      digest = 0;
      for (const VehicleTrafficData& car : traffic->CarObjects)
        if (const GameObject* o = car.VehicleObj.get()) {
          const Vec3 p = o->transform().position();
          digest = digest * 31 + static_cast<double>(std::lround(p.x * 100 + p.y * 10 + p.z));
          digest = std::fmod(digest, 1e9);
        }
    }
    world.reset();
    store.reset();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.counters["game_s_per_wall_s"] = wallSeconds > 0 ? gameSeconds / wallSeconds : 0;
  state.counters["traffic_cars"] = cars;
  state.counters["traffic_digest"] = digest;
  // Components the frame pass visits at the end (a measure of the hook lists, not of speed).
  state.counters["frame_hook_components"] = frameHookComponents;
  state.SetLabel(scene + (wantedCars > 0 ? " with " + std::to_string(wantedCars) + " cars" : ""));
}
// Args: scene index, traffic cars to add (0: the level's own). One iteration each: a run is
// already 7200 frames.
BENCHMARK(LevelStep)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({0, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace kerb::bench
