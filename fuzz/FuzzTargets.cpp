// The fuzzed entry points over the real engine: scene loader, script player, store, picture
// decoder and navigation mesh loader.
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
  if (world.LoadSceneJson("fuzz", text).ok) {
    for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);
    // And a second load over the first: the swap and the unload run too.
    world.LoadSceneJson("again", text);
  }
  std::string error;
  if (ObjectTemplate* t = world.templates().AddFromJson("fuzz", text, error); t && t->root)
    world.Instantiate(*t, Vec3{}, Quat::Identity());
  world.Step(1.0f / 60.0f);
}

void InputScript(const uint8_t* data, size_t size) {
  Quiet();
  ScriptedInput script;
  std::string error;
  if (!script.Parse(Text(data, size), error)) return;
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
  ImageResult r = DecodeImage(std::vector<uint8_t>(data, data + size), "fuzz");
  // A decoded picture must be exactly what its size says.
  if (r.ok && (r.image.width <= 0 || r.image.height <= 0 ||
               r.image.rgba.size() != size_t(r.image.width) * size_t(r.image.height) * 4))
    __builtin_trap();
}

void NavigationFile(const uint8_t* data, size_t size) {
  Quiet();
  std::string error;
  std::unique_ptr<NavMesh> mesh = NavMesh::LoadFromBytes(std::vector<uint8_t>(data, data + size), &error, "fuzz");
  if (!mesh) return;
  (void)mesh->PolygonCount();
  NavHit hit;
  mesh->SamplePosition(Vec3{0, 0, 0}, 50.0f, hit);
  (void)mesh->CalculatePath(Vec3{-20, 0, -20}, Vec3{20, 0, 20});
  (void)mesh->SaveToBytes();
}

const std::vector<NamedTarget>& Targets() {
  static const std::vector<NamedTarget> targets = {{"scene", SceneFile},    {"script", InputScript},
                                                   {"store", StoreFile},    {"picture", Picture},
                                                   {"navigation", NavigationFile}};
  return targets;
}

}  // namespace kerb::fuzz
