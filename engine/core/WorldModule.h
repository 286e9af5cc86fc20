// World modules: the engine services a world steps at fixed points of the frame, and the
// registry from which every world builds all of them, in a fixed order, when it is built.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

namespace kerb {

class World;
struct WorldOptions;

// A service the world steps at fixed points of the frame (physics, sound, drawing...). Every
// module linked into the program is built with the world, in rank order (docs/architecture.md),
// and lives as long as it.
class WorldModule {
 public:
  virtual ~WorldModule() = default;
  // After input, before the physics steps.
  virtual void BeginFrame() {}
  // After the physics-step hooks of one fixed step: step the simulation, report contacts.
  virtual void FixedStep(float /*dt*/) {}
  // After the late-frame hooks: mirror state out (sound, drawing).
  virtual void Draw() {}
  // The scene's objects are about to go (a scene load); persistent objects stay.
  virtual void SceneUnloading() {}
  // A new scene's objects exist and are active.
  virtual void SceneLoaded() {}
};

// The ranks of the modules there are: lower ranks are built first and stepped first. A module's
// constructor may ask for modules of lower rank only.
namespace ModuleRank {
inline constexpr int kPhysics = 100;
inline constexpr int kNavigation = 200;
inline constexpr int kAudioLibrary = 300;
inline constexpr int kAudio = 310;
inline constexpr int kGraphics = 400;
inline constexpr int kUi = 500;
inline constexpr int kTextureLoader = 600;
inline constexpr int kAds = 610;
inline constexpr int kLevelEntry = 900;
inline constexpr int kReplay = 910;
}  // namespace ModuleRank

struct ModuleKind {
  const char* name;
  int rank;
  std::type_index type;
  std::unique_ptr<WorldModule> (*create)(World&, const WorldOptions&);
};

// Adds a module class to the registry. Two classes of one rank, or one class twice, are
// programmer errors (stopped in debug builds, logged in release builds).
void RegisterWorldModule(const ModuleKind& kind);
// Every registered kind, lowest rank first.
std::vector<ModuleKind> RegisteredWorldModules();

template <class M>
std::unique_ptr<WorldModule> CreateWorldModule(World& world, const WorldOptions& options) {
  if constexpr (std::is_constructible_v<M, World&, const WorldOptions&>)
    return std::make_unique<M>(world, options);
  else
    return std::make_unique<M>(world);
}

// In one source file of the module:  KERB_REGISTER_MODULE(PhysicsWorld, ModuleRank::kPhysics)
#define KERB_REGISTER_MODULE(Cls, Rank)                          \
  [[maybe_unused]] static const bool kerbModuleRegistrar_##Cls = \
      (::kerb::RegisterWorldModule({#Cls, Rank, typeid(Cls), &::kerb::CreateWorldModule<Cls>}), true);

}  // namespace kerb
