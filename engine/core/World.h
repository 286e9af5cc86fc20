// The running game: the objects of the active scene (and those kept across loads), the frame
// loop in its fixed order, time, routines, input, random numbers, the saved-progress store and
// the engine's service modules.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Layers.h"
#include "engine/core/MainThreadQueue.h"
#include "engine/base/Random.h"
#include "engine/base/Result.h"
#include "engine/core/Routine.h"
#include "engine/core/Time.h"
#include "engine/core/WorldModule.h"

namespace kerb {

class ProgressStore;
class ObjectTemplate;
class TemplateLibrary;

// How the world's audio module picks its output. KERBSIDE_AUDIO=silent in the environment
// overrides it with Silent.
enum class AudioOutput {
  Auto,    // a sound device when one opens, silent otherwise
  Silent,  // never touch a device (tests, headless runs)
};

// What a world is built from; its modules read it when they are built.
struct WorldOptions {
  std::filesystem::path contentDir;  // empty: DefaultContentDir()
  ProgressStore* store = nullptr;    // not owned; empty: an in-memory store of the world's own
  uint64_t seed = 1;
  // Auto: the process-wide default (AudioSystem::SetDefaultOutput, Auto unless changed).
  AudioOutput audio = AudioOutput::Auto;
};

// A scene-file section other than "objects" (e.g. "navigation"), read in two steps. `parse`
// reads and checks the section into a plain description before the running scene is touched:
// it may look at the world and at the new scene's staged objects (ctx.roots(), not awake yet)
// and fill caches, but changes nothing the running scene holds. A section it refuses fails the
// whole load and the running scene stays as it was. What it returns (empty: nothing to do)
// applies the description once the old scene is gone and the new one's objects are awake;
// applying cannot fail (work that can only be done then, like building a navigation mesh from
// the awake colliders, logs what goes wrong and leaves that part out).
using SceneSectionApply = std::function<void(World&)>;
using SceneSectionParser = std::function<Result<SceneSectionApply>(World&, const Json&, LoadContext&)>;
void RegisterSceneSection(const std::string& key, SceneSectionParser parse);

// The content folder: $KERBSIDE_CONTENT when set, else the first of the executable's
// neighbours (ContentDirCandidates) that holds scenes.
std::filesystem::path DefaultContentDir();
std::vector<std::filesystem::path> ContentDirCandidates();

class World {
 public:
  explicit World(WorldOptions options = {});
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // ----- objects -----
  GameObject* CreateObject(std::string name = "GameObject", GameObject* parent = nullptr);
  // Destroyed at the end of the frame, with its children and components.
  void Destroy(GameObject* object);
  void Destroy(GameObject* object, float delaySeconds);
  void Destroy(Component* component);
  void DontDestroyOnLoad(GameObject* object);
  // A copy of the object's whole tree with its components and settings; references inside
  // the tree point at the copies.
  GameObject* Instantiate(const GameObject& original, Vec3 position, Quat rotation,
                          GameObject* parent = nullptr);
  GameObject* Instantiate(const GameObject& original, GameObject* parent = nullptr);
  GameObject* Instantiate(const ObjectTemplate& tmpl, Vec3 position, Quat rotation,
                          GameObject* parent = nullptr);

  // First active object with the tag; null if none.
  GameObject* FindWithTag(const std::string& tag) const;
  std::vector<GameObject*> FindAllWithTag(const std::string& tag) const;
  // First active object with the name, or a root-based path "A/B/C".
  GameObject* Find(const std::string& nameOrPath) const;
  template <class T>
  T* FindComponent(bool includeInactive = false) const {
    for (GameObject* o : objects_)
      if (o->adopted_ && !o->destroying_ && (includeInactive || o->activeInHierarchy_))
        if (auto* c = o->GetComponent<T>()) return c;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindComponents(bool includeInactive = false) const {
    std::vector<T*> out;
    for (GameObject* o : objects_)
      if (o->adopted_ && !o->destroying_ && (includeInactive || o->activeInHierarchy_))
        for (auto* c : o->GetComponents<T>()) out.push_back(c);
    return out;
  }
  // Root objects of the running scene (persistent ones included), in order.
  std::vector<GameObject*> Roots() const;
  const std::vector<GameObject*>& AllObjects() const { return objects_; }
  const std::vector<Component*>& AllComponents() const { return components_; }

  // ----- scenes -----
  // Loads content/scenes/NAME.json. During a frame the load happens at the end of it;
  // otherwise at once. A scene that fails to load leaves the current one running and runs
  // `onFailure` (at once, or at the frame's end for a load that had to wait), so whatever was
  // shown for the load can be taken back.
  Result<void> LoadScene(const std::string& name, std::function<void()> onFailure = {});
  Result<void> ReloadActiveScene() { return LoadScene(activeScene_); }
  // Loads a scene file from any path at once (tools and tests).
  Result<void> LoadSceneFile(const std::filesystem::path& file);
  // Reads a scene from JSON text at once; `name` becomes the active scene's name.
  Result<void> LoadSceneJson(const std::string& name, const std::string& jsonText);
  const std::string& ActiveSceneName() const { return activeScene_; }
  bool SceneLoadPending() const { return !pendingScene_.empty(); }
  // Scenes loaded so far (a reload counts): a window tells from it that a frame ended in a load.
  uint64_t sceneLoadCount() const { return sceneLoads_; }

  TemplateLibrary& templates() { return *templates_; }
  // A template by name from content/templates/ (cached); null with a logged error if missing.
  ObjectTemplate* Template(const std::string& name);

  // ----- the frame -----
  // One frame of `dt` unscaled seconds in the fixed order of the engine.
  void Step(float dt);
  bool InFrame() const { return inFrame_; }
  // The game asked to end (a quit button); the loop that steps the world stops after the frame.
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // ----- services -----
  Time& time() { return time_; }
  const Time& time() const { return time_; }
  RoutineScheduler& routines() { return routines_; }
  Random& random() { return random_; }
  InputState& input() { return input_; }
  void SetInputSource(InputSource* source) { inputSource_ = source; }
  InputSource* inputSource() const { return inputSource_; }
  ProgressStore& store() { return *store_; }
  // Plays on another store for a while (a replay or a demonstration runs on a scratch copy, so
  // the player's progress is never written); null goes back to the world's first store.
  void UseStore(ProgressStore* store) { store_ = store ? store : firstStore_; }
  // Replaces the delta of each coming frame (a replay steps its recorded frame times); empty:
  // the delta the caller passes.
  void SetFrameTimeOverride(std::function<float(float)> override) { frameTimeOverride_ = std::move(override); }
  // Holds the simulation from the next frame on: a held frame still takes input, lets the
  // modules handle it (the interface), draws, destroys and loads scenes, and counts as a frame,
  // but no game time passes and no physics step, component hook or routine runs. A replay being
  // watched is paused this way, so the viewer's pause adds nothing the recording did not have.
  void HoldSimulation(bool hold) { holdRequested_ = hold; }
  // Whether the frame being stepped (or the last one stepped) is held.
  bool simulationHeld() const { return held_; }
  MainThreadQueue& mainThread() { return mainThread_; }
  Layers& layers() { return layers_; }
  const std::filesystem::path& contentDir() const { return contentDir_; }

  // The world's module of class M, built with the world. Asking for one that was not built (its
  // module is not linked in, or it was not registered) is a programmer error; a release build
  // logs it and builds the module then, at the end of the order.
  template <class M>
  M& Module() {
    // Components ask for modules every frame: each class gets a slot the first time, so later
    // asks skip the map's comparisons of type names.
    const size_t slot = ModuleSlot<M>();
    if (slot < kModuleSlots)
      if (WorldModule* m = moduleSlots_[slot].load(std::memory_order_acquire)) return static_cast<M&>(*m);
    auto it = modules_.find(typeid(M));
    M* found;
    if (it != modules_.end()) {
      found = static_cast<M*>(it->second.get());
    } else {
      ModuleMissing(typeid(M).name());
      found = &static_cast<M&>(KeepModule(typeid(M), CreateWorldModule<M>(*this, options_)));
    }
    if (slot < kModuleSlots) moduleSlots_[slot].store(found, std::memory_order_release);
    return *found;
  }
  template <class M>
  M* FindModule() const {
    auto it = modules_.find(typeid(M));
    return it == modules_.end() ? nullptr : static_cast<M*>(it->second.get());
  }
  // Adds a module that is not registered (tests, tools) after the registered ones. Adding a
  // class that is there already is a programmer error; the one there is kept.
  template <class M, class... Args>
  M& AddModule(Args&&... args) {
    if (M* there = FindModule<M>()) {
      ModuleTwice(typeid(M).name());
      return *there;
    }
    return static_cast<M&>(KeepModule(typeid(M), std::make_unique<M>(*this, std::forward<Args>(args)...)));
  }
  // The world's modules in the order their hooks run.
  const std::vector<WorldModule*>& modules() const { return moduleOrder_; }
  const WorldOptions& options() const { return options_; }

  // ----- for the engine's own loaders -----
  // Makes staged objects (built by a loader, not yet awake) part of the running scene and
  // wakes them: OnCreate and OnEnabled, depth first.
  void Adopt(const std::vector<GameObject*>& roots);
  // Frees staged objects that never woke (a failed load).
  void DiscardStaged(const std::vector<GameObject*>& roots);
  GameObject* CreateStagedObject(std::string name, GameObject* parent);
  void RegisterComponent(Component* c);
  void ActivateComponent(Component& c);
  void DeactivateComponent(Component& c, bool stopRoutines);
  // A component learnt that it leaves a per-frame hook empty: the hook lists are made again.
  void HookListsChanged() { hookListsStale_ = true; }
  // The components the next pass of the hook visits (those whose class may do something in it,
  // templates left out), awake or not.
  size_t HookPassLength(Component::Hook h) { return HookList(h).size(); }
  // Moves on whenever a component comes or goes, an object is reparented or turns active or
  // inactive: a component that keeps what it found among its children (per frame) searches
  // again only then.
  uint64_t structureVersion() const { return structureVersion_; }
  void NoteStructureChange() { ++structureVersion_; }

 private:
  template <class M>
  static size_t ModuleSlot() {
    static const size_t slot = NextModuleSlot();
    return slot;
  }
  static size_t NextModuleSlot();
  void RunStarts();
  // The components of `components_` whose class may do something in the hook, in the same
  // order: the passes skip the many renderers, colliders and filters that never do.
  const std::vector<Component*>& HookList(Component::Hook h);
  template <class Fn>
  void ForEachRunnable(Component::Hook h, Fn fn);
  void DestroyNow(GameObject* o);
  void DestroyComponentNow(Component* c);
  void FlushDestroyed();
  void StepHeld(float dt);
  void EndFrame();  // counts the frame, then loads the scene asked for during it
  void UnloadScene();
  Result<void> LoadSceneNow(const std::string& name);
  // Reads and checks the whole file (staged objects, section descriptions), then swaps the
  // running scene for it; a failure before the swap leaves the running scene untouched.
  Result<void> LoadParsed(const std::string& name, const std::string& file, const Json& doc);
  void Reap();
  void BuildModules();
  WorldModule& KeepModule(std::type_index type, std::unique_ptr<WorldModule> module);
  void ModuleMissing(const char* type) const;
  void ModuleTwice(const char* type) const;

  WorldOptions options_;
  std::filesystem::path contentDir_;
  std::unique_ptr<ProgressStore> ownStore_;
  ProgressStore* store_ = nullptr;
  ProgressStore* firstStore_ = nullptr;
  std::function<float(float)> frameTimeOverride_;
  bool holdRequested_ = false;
  bool held_ = false;
  Time time_;
  RoutineScheduler routines_;
  Random random_;
  InputState input_;
  InputSource* inputSource_ = nullptr;
  MainThreadQueue mainThread_;
  Layers layers_;
  std::unique_ptr<TemplateLibrary> templates_;

  std::vector<std::unique_ptr<GameObject>> owned_;
  std::vector<GameObject*> objects_;     // adopted and staged objects, creation order
  std::vector<Component*> components_;   // creation order
  std::vector<Component*> hookLists_[Component::kHookCount];
  bool hookListsStale_ = true;
  uint64_t structureVersion_ = 0;
  std::vector<Component*> startQueue_;
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> componentDestroyQueue_;
  struct TimedDestroy {
    Ref<GameObject> object;
    double time;
  };
  std::vector<TimedDestroy> timedDestroys_;
  bool needsReap_ = false;

  std::map<std::type_index, std::unique_ptr<WorldModule>> modules_;
  // Modules are never removed while the world lives; atomic, as a worker thread may ask too.
  static constexpr size_t kModuleSlots = 64;
  std::array<std::atomic<WorldModule*>, kModuleSlots> moduleSlots_{};
  // FindWithTag's answers (null ones too) as of tagCacheVersion_.
  static constexpr size_t kTagCacheSize = 16;
  mutable std::vector<std::pair<std::string, GameObject*>> tagCache_;
  mutable uint64_t tagCacheVersion_ = ~uint64_t{0};
  std::vector<WorldModule*> moduleOrder_;

  std::string activeScene_;
  std::string pendingScene_;
  uint64_t sceneLoads_ = 0;
  std::function<void()> pendingSceneFailure_;
  bool inFrame_ = false;
  bool quitRequested_ = false;
};

}  // namespace kerb
