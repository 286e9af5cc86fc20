// The traffic manager's frame and physics-step loops on the generated 20 by 20 block city, with
// 30, 300 and 3,000 cars, reported per car; and the scaling check: the per-car cost at 3,000
// cars divided by the cost at 300 (flat cost gives about 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/core/Template.h"
#include "game/traffic/TrafficLaneManager.h"
#include "tools/TrafficCityGenerator.h"

namespace kerb {
namespace {

struct City {
  World world;
  TrafficLaneManager* mgr = nullptr;
  int cars = 0;
};

// One city per car count, built once: generating, loading and filling 3,000 cars takes a while.
City& CityWith(int cars) {
  static std::map<int, std::unique_ptr<City>> cities;
  auto& c = cities[cars];
  if (c) return *c;
  c = std::make_unique<City>();
  Log::SetEcho(false);
  setenv("ALSOFT_DRIVERS", "null", 0);  // no sound device needed
  citygen::CityBuilder builder(citygen::LargeCity());
  // The car templates the city names use these layers; they must exist before it is read.
  c->world.layers().Define("Road", 8);
  c->world.layers().Define("Player", 9);
  c->world.layers().Define("Traffic", 10);
  if (Result<ObjectTemplate*> t = c->world.templates().AddFromJson("TrafficCityLarge", builder.Build().dump()); !t) {
    fmt::print(stderr, "traffic bench: {}\n", t.error());
    std::abort();
  }
  auto r = c->world.LoadSceneJson("Bench", R"({
    "layers": {"Road": 8, "Player": 9, "Traffic": 10},
    "objects": [{"name": "TrafficCityLarge", "template": "TrafficCityLarge"}, {"name": "Player", "position": [0, 0.5, 0]}]})");
  if (!r.ok()) {
    fmt::print(stderr, "traffic bench: {}\n", r.error());
    std::abort();
  }
  c->mgr = c->world.FindComponent<TrafficLaneManager>();
  c->mgr->SetActiveMap(0);
  c->mgr->AddMonitoredTransform(c->world.Find("Player"));
  c->cars = c->mgr->SpawnTrafficUntil(cars, cars * 20);
  for (int i = 0; i < 120; ++i) c->world.Step(1.0f / 60.0f);  // settle into their modes
  return *c;
}

void OneFrame(City& c) {
  c.mgr->OnFrame();
  c.mgr->OnPhysicsStep();
}

void BM_TrafficLoops(benchmark::State& state) {
  City& c = CityWith(static_cast<int>(state.range(0)));
  for (auto _ : state) OneFrame(c);
  state.counters["cars"] = c.cars;
  state.counters["per_car"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * c.cars, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["mode0to2"] = c.mgr->CalcMode0Count + c.mgr->CalcMode1Count + c.mgr->CalcMode2Count;
}
BENCHMARK(BM_TrafficLoops)->Arg(30)->Arg(300)->Arg(3000)->Unit(benchmark::kMicrosecond);

double SecondsPerCar(City& c, int frames) {
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) OneFrame(c);
  std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  return d.count() / frames / c.cars;
}

void BM_TrafficPerCarScaling(benchmark::State& state) {
  City& small = CityWith(300);
  City& big = CityWith(3000);
  double ratio = 0;
  for (auto _ : state) ratio = SecondsPerCar(big, 200) / SecondsPerCar(small, 2000);
  state.counters["ratio_3000_to_300"] = ratio;
}
BENCHMARK(BM_TrafficPerCarScaling)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kerb
