// The fuzzed entry points over the real engine: scene loader, script player, store, picture
// decoder, navigation mesh loader and replay file reader.
#include "fuzz/FuzzTargets.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/core/ScriptedInput.h"
#include "engine/core/Template.h"
#include "engine/core/World.h"
#include "engine/navigation/NavMesh.h"
#include "engine/platform/ImageFile.h"
#include "engine/store/ProgressStore.h"
#include "game/replay/ReplayFile.h"

namespace kerb::fuzz {

namespace {
std::string Text(const uint8_t* data, size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

// Fuzzing runs millions of inputs in one process: the log must not grow with them.
void Quiet() {
  Log::SetEcho(false);
  Log::Clear();
}

// One scratch folder per process, emptied after each input.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    // Memory-backed where there is one: the store syncs every write, and disks are slow at that.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path();
    auto d = base / ("kerbside-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}
}  // namespace

void SceneFile(const uint8_t* data, size_t size) {
  Quiet();
  const std::string text = Text(data, size);
  World world;
  if (world.LoadSceneJson("fuzz", text).ok()) {
    for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);
    // And a second load over the first: the swap and the unload run too.
    world.LoadSceneJson("again", text);
  }
  if (Result<ObjectTemplate*> t = world.templates().AddFromJson("fuzz", text); t && t.value()->root)
    world.Instantiate(*t.value(), Vec3{}, Quat::Identity());
  world.Step(1.0f / 60.0f);
}

void InputScript(const uint8_t* data, size_t size) {
  Quiet();
  ScriptedInput script;
  if (!script.Parse(Text(data, size))) return;
  World world;
  world.LoadSceneJson("fuzz", R"({"objects": [{"name": "Menu", "components": [{"type": "Success"}]},
                                             {"name": "Canvas", "components": [{"type": "Canvas"}]}]})");
  world.SetInputSource(&script);
  for (int i = 0; i < 5; ++i) world.Step(0.25f);
  world.SetInputSource(nullptr);
}

void StoreFile(const uint8_t* data, size_t size) {
  Quiet();
  const std::filesystem::path dir = Scratch() / "store";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "progress.db", std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  {
    auto store = ProgressStore::Open(dir);
    int32_t coins = store->GetInt("Coins");
    (void)store->All().size();
    store->SetInt("Coins", coins ^ 1);
    store->SetMany({{"CarLevelID", int32_t{2}}, {"CarSeconds0", 12.5f}});
  }
  auto again = ProgressStore::Open(dir);
  (void)again->GetFloat("CarSeconds0");
  std::filesystem::remove_all(dir);
}

void Picture(const uint8_t* data, size_t size) {
  Quiet();
  Result<Image> r = DecodeImage(std::vector<uint8_t>(data, data + size), "fuzz");
  // A decoded picture must be exactly what its size says.
  if (r.ok() && (r->width <= 0 || r->height <= 0 ||
                 r->rgba.size() != size_t(r->width) * size_t(r->height) * 4))
    __builtin_trap();
}

void NavigationFile(const uint8_t* data, size_t size) {
  Quiet();
  Result<std::unique_ptr<NavMesh>> read = NavMesh::LoadFromBytes(std::vector<uint8_t>(data, data + size), "fuzz");
  if (!read || !read.value()) return;
  const std::unique_ptr<NavMesh>& mesh = read.value();
  (void)mesh->PolygonCount();
  NavHit hit;
  mesh->SamplePosition(Vec3{0, 0, 0}, 50.0f, hit);
  (void)mesh->CalculatePath(Vec3{-20, 0, -20}, Vec3{20, 0, 20});
  (void)mesh->SaveToBytes();
}

void ReplayFile(const uint8_t* data, size_t size) {
  Quiet();
  const std::filesystem::path dir = Scratch() / "replay";
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / "run.json";
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  Result<ReplayRun> read = ReplayRun::Load(file);
  // A refused file says why.
  if (!read) {
    if (read.error().empty()) __builtin_trap();
    return;
  }
  const ReplayRun& run = read.value();
  static World& world = *new World();  // the content folder only: this build's scenes and vehicles
  (void)run.CheckPlayable(world);
  (void)run.PoseAt(-1);
  (void)run.PoseAt(run.seconds / 2);
  (void)run.PoseAt(run.poses.empty() ? 0 : run.poses.back().t + 1);
  ReplayRun other;
  (void)run.BetterThan(other);
  // What this build writes it reads back, the same.
  if (!run.Save(file)) return;
  Result<ReplayRun> again = ReplayRun::Load(file);
  if (!again || again->deltas != run.deltas || again->ops.size() != run.ops.size() ||
      again->store != run.store || again->hits != run.hits)
    __builtin_trap();
}

const std::vector<NamedTarget>& Targets() {
  static const std::vector<NamedTarget> targets = {{"scene", SceneFile},    {"script", InputScript},
                                                   {"store", StoreFile},    {"picture", Picture},
                                                   {"navigation", NavigationFile}, {"replay", ReplayFile}};
  return targets;
}

}  // namespace kerb::fuzz
