// Frame time of the level scenes drawn in a 1280 x 720 window (the car levels with 30 traffic
// cars): simulation and drawing together, at several quality levels. Needs an X display (`make bench`
// runs it under xvfb-run when there is none).
#include <benchmark/benchmark.h>

#include <cstdlib>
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
  world.Module<GraphicsWorld>().quality().SetQualityLevel(static_cast<int>(state.range(0)));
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
  std::string error;
  std::unique_ptr<Window> window = Window::Open(world.Module<GraphicsWorld>().screen(), windowOptions, error);
  RendererOptions ro;
  ro.vsync = false;
  std::unique_ptr<Renderer> renderer = window ? Renderer::Create(world, *window, ro, error) : nullptr;
  if (!renderer) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Shaders are made on first sight: keep that out of the timing.
  for (int i = 0; i < 10; ++i) {
    world.Step(1.0f / 60);
    renderer->Draw();
  }
  renderer->Finish();
  for (auto _ : state) {
    world.Step(1.0f / 60);
    window->HandleEvents();
    renderer->Draw();
    renderer->Finish();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["traffic_cars"] = cars;
  state.counters["drawn_objects"] = renderer->objectCount();
  state.counters["draw_calls"] = renderer->drawCallCount();
  state.SetLabel(world.Module<GraphicsWorld>().quality().current().name);
  renderer.reset();
  std::filesystem::remove_all(dir);
}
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
