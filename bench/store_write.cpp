// Costs of the saved-progress store: durable writes on a real file (each one changes its
// value, since SQLite skips an unchanged rewrite and its sync) and reads from memory.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/Log.h"
#include "engine/store/ProgressStore.h"

namespace {
namespace fs = std::filesystem;

// A fresh data folder under /tmp for one benchmark, removed afterwards.
class BenchDir {
 public:
  BenchDir() {
    char pattern[] = "/tmp/kerbside-bench-store-XXXXXX";
    if (const char* made = ::mkdtemp(pattern)) path_ = made;
  }
  ~BenchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Opens a store on a fresh folder, or marks the benchmark failed.
std::unique_ptr<kerb::ProgressStore> OpenOrSkip(benchmark::State& state, const BenchDir& dir) {
  auto store = kerb::ProgressStore::Open(dir.Path());
  if (!store->IsPersistent()) state.SkipWithError("the store did not open a file");
  return store;
}

void BM_DurableSetInt(benchmark::State& state) {
  BenchDir dir;
  auto store = OpenOrSkip(state, dir);
  int32_t value = 0;
  for (auto _ : state) {
    if (!store->SetInt("coins", ++value)) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DurableSetInt)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_DurableSetFloat(benchmark::State& state) {
  BenchDir dir;
  auto store = OpenOrSkip(state, dir);
  float value = 0.0f;
  for (auto _ : state) {
    value += 0.25f;
    if (!store->SetFloat("best.time", value)) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DurableSetFloat)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One transaction of `range(0)` keys: what saving a finished level costs.
void BM_DurableSetMany(benchmark::State& state) {
  BenchDir dir;
  auto store = OpenOrSkip(state, dir);
  std::vector<kerb::StoreWrite> writes;
  for (int64_t i = 0; i < state.range(0); ++i) {
    writes.push_back({"level." + std::to_string(i) + ".stars", int32_t{0}});
  }
  int32_t value = 0;
  for (auto _ : state) {
    ++value;
    for (auto& w : writes) w.value = value;
    if (!store->SetMany(writes)) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DurableSetMany)->Arg(1)->Arg(8)->Arg(64)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reads come from memory; the store holds `range(0)` keys, as a player's file might.
void BM_GetInt(benchmark::State& state) {
  BenchDir dir;
  auto store = OpenOrSkip(state, dir);
  std::vector<kerb::StoreWrite> writes;
  for (int64_t i = 0; i < state.range(0); ++i) {
    writes.push_back({"level." + std::to_string(i) + ".stars", static_cast<int32_t>(i)});
  }
  store->SetMany(writes);
  const std::string present = "level." + std::to_string(state.range(0) / 2) + ".stars";
  const std::string absent = "level.none.stars";
  for (auto _ : state) {
    benchmark::DoNotOptimize(store->GetInt(present));
    benchmark::DoNotOptimize(store->GetFloat(absent));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_GetInt)->Arg(16)->Arg(1024);

// Opening reads and checks the whole file, once per run of the game.
void BM_Open(benchmark::State& state) {
  BenchDir dir;
  {
    auto store = OpenOrSkip(state, dir);
    std::vector<kerb::StoreWrite> writes;
    for (int64_t i = 0; i < state.range(0); ++i) {
      writes.push_back({"level." + std::to_string(i) + ".stars", static_cast<int32_t>(i)});
    }
    store->SetMany(writes);
  }
  for (auto _ : state) {
    auto store = kerb::ProgressStore::Open(dir.Path());
    benchmark::DoNotOptimize(store->All().size());
  }
}
BENCHMARK(BM_Open)->Arg(1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
