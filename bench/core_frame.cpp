// The cost of the engine core: one frame with many frame hooks, and loading a large scene.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/core/Core.h"

namespace kerb::bench {

// Measures two costs of the engine core: stepping a world full of objects with a small frame hook,
// and loading a generated scene file. Both use the same component, created directly in one case
// and by its registered type name from JSON in the other.
class Spinner : public Component {
  KERB_COMPONENT(Spinner)
 public:
  float speed = 90;
  static void Reflect(ClassBuilder<Spinner>& c) { c.Field("speed", &Spinner::speed); }
  void OnFrame() override { angle += speed * world().time().deltaTime(); }
  float angle = 0;
};
KERB_REGISTER_COMPONENT(Spinner)

static void FrameWithObjects(benchmark::State& state) {
  Log::SetEcho(false);
  World world;
  for (int i = 0; i < state.range(0); ++i) world.CreateObject("o")->AddComponent<Spinner>();
  // One step runs before the timed loop, so work done only on the first frame is not counted.
  world.Step(1.0f / 60);
  for (auto _ : state) world.Step(1.0f / 60);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FrameWithObjects)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Lays the objects out in rows of 100: object 250 gets position [50, 0, 2].
static std::string BigScene(int n) {
  std::string s = R"({"objects": [)";
  for (int i = 0; i < n; ++i) {
    if (i) s += ",";
    s += R"({"name": "o)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i % 100) +
         R"(, 0, )" + std::to_string(i / 100) +
         R"(], "components": [{"type": "Spinner", "fields": {"speed": 45}}]})";
  }
  return s + "]}";
}

static void LoadScene(benchmark::State& state) {
  Log::SetEcho(false);
  auto file = std::filesystem::temp_directory_path() / "kerbside-bench-big-scene.json";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // loaded.
  std::ofstream(file) << BigScene(static_cast<int>(state.range(0)));
  World world;
  for (auto _ : state) {
    Result<void> r = world.LoadSceneFile(file);
    if (!r.ok()) state.SkipWithError(r.error().c_str());
  }
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LoadScene)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace kerb::bench
