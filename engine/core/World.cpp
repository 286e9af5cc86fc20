// The frame loop, object lifetimes and scene switching.
#include "engine/core/World.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/base/JsonText.h"
#include "engine/base/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/base/ProgrammerError.h"
#include "engine/core/Template.h"
#include "engine/store/ProgressStore.h"

namespace kerb {

namespace {
std::map<std::string, SceneSectionParser>& Sections() {
  // A function-local static is built on first use, so registrations that run during static
  // initialization find a working map.
  static std::map<std::string, SceneSectionParser> sections;
  return sections;
}
}  // namespace

void RegisterSceneSection(const std::string& key, SceneSectionParser parse) {
  const bool taken = key == "objects" || key == "layers" || key == "ignoreLayerCollisions" || key == "comment";
  if (!KERB_EXPECT(!taken, "the scene section '{}' is the loader's own", key)) return;
  // emplace keeps the first handler when a key is registered twice; the second is reported and
  // dropped.
  auto [it, added] = Sections().emplace(key, parse);
  if (!KERB_EXPECT(added, "two handlers are registered for the scene section '{}'", key)) return;
}

std::vector<std::filesystem::path> ContentDirCandidates() {
  namespace fs = std::filesystem;
  // A non-empty variable is the sole candidate, with no fallback to the folders below; an empty
  // one counts as unset.
  if (const char* env = std::getenv("KERBSIDE_CONTENT"); env && *env) return {fs::path(env)};
  // Beside the executable, so a build or an install can be moved anywhere: build/content (a
  // link the build makes), a folder above tools in build/, and PREFIX/share/kerbside.
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {fs::current_path(ec) / "content"};
  const fs::path dir = exe.parent_path();
  // For /opt/app/bin/game these are /opt/app/bin/content, /opt/app/content and
  // /opt/app/share/kerbside, tried in that order.
  return {dir / "content", dir.parent_path() / "content", dir.parent_path() / "share" / "kerbside"};
}

std::filesystem::path DefaultContentDir() {
  std::vector<std::filesystem::path> candidates = ContentDirCandidates();
  for (const auto& c : candidates) {
    // The overload with an error code reports a missing folder as false instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(c / "scenes", ec)) return c;
  }
  // None holds scenes: the first is named in the "scene not found" message that follows.
  return candidates.front();
}

World::World(WorldOptions options)
    : options_(options),
      contentDir_(options.contentDir.empty() ? DefaultContentDir() : options.contentDir),
      routines_(*this),
      random_(options.seed),
      templates_(std::make_unique<TemplateLibrary>(*this)) {
  // A store passed in stays the caller's and must outlive its use here; otherwise the world owns
  // one in memory.
  if (options.store) {
    store_ = options.store;
  } else {
    ownStore_ = ProgressStore::InMemory();
    store_ = ownStore_.get();
  }
  firstStore_ = store_;
  BuildModules();
}

World::~World() {
  for (WorldModule* m : moduleOrder_) m->SceneUnloading();
  // Everything goes, persistent objects too; hooks still see a consistent world.
  std::vector<GameObject*> roots;
  // Roots are gathered before any is destroyed, since hooks may change objects_. Staged objects
  // and template trees were never adopted, so they get no hooks and are freed with owned_ below.
  for (GameObject* o : objects_)
    if (o->adopted_ && !o->transform_.parent() && o->IsAlive()) roots.push_back(o);
  for (GameObject* r : roots) DestroyNow(r);
  routines_.StopEverything();
  // The lists of plain pointers are emptied before owned_ frees what they point to.
  components_.clear();
  objects_.clear();
  owned_.clear();
  // The last built goes first: a module may use the ones below it until it is gone.
  for (auto it = moduleOrder_.rbegin(); it != moduleOrder_.rend(); ++it) {
    auto found = std::find_if(modules_.begin(), modules_.end(), [&](auto& m) { return m.second.get() == *it; });
    // A module going is no longer found through its slot either.
    for (auto& slot : moduleSlots_)
      if (slot.load(std::memory_order_relaxed) == *it) slot.store(nullptr, std::memory_order_relaxed);
    if (found != modules_.end()) modules_.erase(found);
  }
  moduleOrder_.clear();
  modules_.clear();
}

// ----- objects -----

GameObject* World::CreateStagedObject(std::string name, GameObject* parent) {
  // owned_ holds the object's lifetime and objects_ a plain pointer for searching. Until Adopt
  // sets adopted_, ActivateComponent turns its components away, so no hook runs.
  auto obj = std::make_unique<GameObject>(*this, std::move(name));
  GameObject* raw = obj.get();
  owned_.push_back(std::move(obj));
  objects_.push_back(raw);
  if (parent) raw->transform_.SetParent(&parent->transform_, false);
  return raw;
}

GameObject* World::CreateObject(std::string name, GameObject* parent) {
  GameObject* o = CreateStagedObject(std::move(name), parent);
  Adopt({o});
  return o;
}

void World::RegisterComponent(Component* c) {
  components_.push_back(c);
  hookListsStale_ = true;
  NoteStructureChange();
  Transform::NoteWatchedChange();  // a renderer's filter may be another now
  Transform::NoteComponentChange();
}

// Safe to call repeatedly: each stage has its own flag, set before its hook so that a nested call
// does not repeat it. OnCreate runs even for a disabled component, OnEnabled only for an enabled
// one, and OnStart is merely queued for RunStarts.
void World::ActivateComponent(Component& c) {
  GameObject& o = *c.object_;
  if (c.dead_ || c.destroying_ || !o.adopted_ || !o.activeInHierarchy_) return;
  if (!c.created_) {
    c.created_ = true;
    c.OnCreate();
    // OnCreate may have destroyed the component or switched its object off, so both are checked
    // again before going on.
    if (c.dead_ || !o.activeInHierarchy_) return;
  }
  if (c.enabled_ && !c.enabledNotified_) {
    c.enabledNotified_ = true;
    c.OnEnabled();
  }
  if (c.enabled_ && !c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    startQueue_.push_back(&c);
  }
}

// OnDisabled is paired with an earlier OnEnabled through enabledNotified_. started_ is kept, so a
// component switched on again gets OnEnabled but no second OnStart.
void World::DeactivateComponent(Component& c, bool stopRoutines) {
  if (c.enabledNotified_) {
    c.enabledNotified_ = false;
    c.OnDisabled();
  }
  if (stopRoutines) routines_.StopAll(c);
}

void World::Adopt(const std::vector<GameObject*>& roots) {
  // All trees are flagged before the first one wakes, so a waking hook that activates something in
  // another root of the batch is not turned away by ActivateComponent.
  for (GameObject* r : roots) ForEachInTree(*r, [](GameObject& o) { o.adopted_ = true; });
  for (GameObject* r : roots) {
    Transform* p = r->transform_.parent();
    // A root without a parent counts as being under an active one; a child of an inactive object
    // stays asleep.
    r->UpdateActiveInHierarchy(p ? p->gameObject().activeInHierarchy_ : true);
  }
}

// For trees that were never adopted: no OnDisabled or OnDestroyed is called, as no component was
// created. The objects are freed before this returns, so the caller's pointers are void
// afterwards.
void World::DiscardStaged(const std::vector<GameObject*>& roots) {
  // Marking dead leaves the tree's links alone, so the walk may do it as it goes.
  for (GameObject* r : roots)
    ForEachInTree(*r, [](GameObject& o) {
      for (auto& c : o.components_) {
        c->dead_ = true;
        c->MarkDead();
      }
      o.MarkDead();
    });
  for (GameObject* r : roots) r->transform_.DetachFromParent();
  needsReap_ = true;
  Reap();
}

void World::Destroy(GameObject* object) {
  if (!object || !object->IsAlive() || object->destroying_) return;
  // The flags are set at once, so searches and frame hooks skip the tree for the rest of the
  // frame, while the memory and the hooks wait for FlushDestroyed. They also keep a second call
  // from queueing the object again.
  ForEachInTree(*object, [](GameObject& o) {
    o.destroying_ = true;
    for (auto& c : o.components_) c->destroying_ = true;
  });
  NoteStructureChange();  // an object being destroyed is no longer found
  destroyQueue_.push_back(object);
}

void World::Destroy(GameObject* object, float delaySeconds) {
  if (!object) return;
  if (delaySeconds <= 0) {
    Destroy(object);
    return;
  }
  // The deadline is in scaled game time, so a time scale of 0 holds it back. Called at 10 s with a
  // delay of 2.5, the object goes at the end of the first frame whose time reaches 12.5.
  timedDestroys_.push_back({object, time_.time() + delaySeconds});
}

void World::Destroy(Component* component) {
  if (!component || component->dead_ || component->destroying_) return;
  component->destroying_ = true;
  componentDestroyQueue_.push_back(component);
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  // The mark goes on the root because UnloadScene looks at roots alone; the whole tree around the
  // object survives with it.
  object->transform_.root()->gameObject().persistent_ = true;
}

// The component leaves in the reverse of the way it came: OnDisabled if it was enabled, then its
// routines, then OnDestroyed if OnCreate ever ran. Its memory stays until Reap, so pointers still
// queued remain readable.
void World::DestroyComponentNow(Component* c) {
  if (c->dead_) return;
  if (c->enabledNotified_) {
    c->enabledNotified_ = false;
    c->OnDisabled();
  }
  routines_.StopAll(*c);
  if (c->created_) c->OnDestroyed();
  c->dead_ = true;
  c->MarkDead();
  NoteStructureChange();
  needsReap_ = true;
}

void World::DestroyNow(GameObject* root) {
  if (!root->IsAlive()) return;
  // Collected first: the hooks below may add children or destroy more.
  std::vector<GameObject*> all;
  ForEachInTree(*root, [&all](GameObject& o) {
    o.destroying_ = true;
    all.push_back(&o);
  });
  // First pass: the whole tree is disabled before any OnDestroyed runs, so no component is torn
  // down while a neighbour is still enabled. Loops go by index because a hook may add components
  // to the list.
  for (GameObject* o : all)
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      c->destroying_ = true;
      if (c->enabledNotified_) {
        c->enabledNotified_ = false;
        c->OnDisabled();
      }
      routines_.StopAll(*c);
    }
  for (GameObject* o : all)
    for (size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->dead_) continue;
      routines_.StopAll(*c);  // OnDisabled of a neighbour may have started one
      if (c->created_) c->OnDestroyed();
      c->dead_ = true;
      c->MarkDead();
    }
  NoteStructureChange();
  // Objects are marked dead after all their components, so the hooks above still see them alive.
  for (GameObject* o : all) {
    o->activeInHierarchy_ = false;
    o->MarkDead();
  }
  // Cutting the root loose is enough to take the tree out of its parent; links inside it last
  // until Reap.
  root->transform_.DetachFromParent();
  needsReap_ = true;
}

void World::FlushDestroyed() {
  // OnDestroyed hooks may destroy more; loop until nothing is queued.
  while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
    // The queue is moved out before it is worked through, so a hook that destroys something adds
    // to the emptied member and not to the list being walked. The outer loop picks that up.
    auto comps = std::move(componentDestroyQueue_);
    componentDestroyQueue_.clear();
    for (Component* c : comps) DestroyComponentNow(c);
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (GameObject* o : objs) DestroyNow(o);
  }
  // Freeing waits until both queues are empty: a component and its object may both be queued, and
  // the later entry must still be readable to be recognised as dead.
  Reap();
}

void World::Reap() {
  // Most of the work here scans everything, so a frame in which nothing died leaves at once.
  if (!needsReap_) return;
  needsReap_ = false;
  auto deadComp = [](Component* c) { return c->dead_; };
  // Plain pointers to dead components leave the lists before the components are freed further
  // down; otherwise the next pass would read freed memory.
  components_.erase(std::remove_if(components_.begin(), components_.end(), deadComp), components_.end());
  hookListsStale_ = true;
  NoteStructureChange();
  Transform::NoteWatchedChange();
  Transform::NoteComponentChange();
  startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), deadComp), startQueue_.end());
  // Living objects drop their dead components one by one. Dead objects are passed over, as theirs
  // are freed along with them.
  for (GameObject* o : objects_) {
    if (!o->IsAlive()) continue;
    auto& cs = o->components_;
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->dead_; }),
             cs.end());
  }
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](GameObject* o) { return !o->IsAlive(); }),
                 objects_.end());
  // Children are freed with their parents' entries gone too: detach dead children first so
  // no transform points at freed memory.
  for (auto& o : owned_)
    if (!o->IsAlive())
      for (Transform* c : std::vector<Transform*>(o->transform_.children())) c->DetachFromParent();
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(),
                              [](const std::unique_ptr<GameObject>& o) { return !o->IsAlive(); }),
               owned_.end());
}

GameObject* World::Instantiate(const GameObject& original, Vec3 position, Quat rotation, GameObject* parent) {
  GameObject* copy = ObjectFactory::Clone(original, parent);
  // The pose is set before Adopt, so OnCreate and OnEnabled already see the final place. Position
  // and rotation are in world space, also under a parent.
  copy->transform_.SetPosition(position);
  copy->transform_.SetRotation(rotation);
  copy->isTemplate_ = false;
  Adopt({copy});
  return copy;
}

GameObject* World::Instantiate(const GameObject& original, GameObject* parent) {
  GameObject* copy = ObjectFactory::Clone(original, parent);
  if (parent) {
    // Under a parent the copy keeps the original's local offset, so it sits relative to the new
    // parent as the original does to its own.
    copy->transform_.SetLocalPosition(original.transform_.localPosition());
    copy->transform_.SetLocalRotation(original.transform_.localRotation());
  }
  Adopt({copy});
  return copy;
}

GameObject* World::Instantiate(const ObjectTemplate& tmpl, Vec3 position, Quat rotation, GameObject* parent) {
  // The root is null while a template is still loading.
  if (!tmpl.root) {
    Log::Error("Cannot create an object from the empty template '{}'", tmpl.name);
    return nullptr;
  }
  return Instantiate(*tmpl.root, position, rotation, parent);
}

ObjectTemplate* World::Template(const std::string& name) {
  // A failure is logged and turned into null, so callers must check the result.
  Result<ObjectTemplate*> t = templates_->Get(name);
  if (!t) Log::Error("{}", t.error());
  return t.ValueOr(nullptr);
}

// ----- finding -----

static bool Findable(const GameObject* o) {
  return o->IsAlive() && o->activeInHierarchy() && !o->destroying();
}

GameObject* World::FindWithTag(const std::string& tag) const {
  // Asked for every frame by many components; what it finds only changes with the structure.
  if (tagCacheVersion_ != structureVersion_) {
    tagCache_.clear();
    tagCacheVersion_ = structureVersion_;
  }
  for (const auto& [t, o] : tagCache_)
    if (t == tag) return o;
  GameObject* found = nullptr;
  for (GameObject* o : objects_)
    if (Findable(o) && o->tag_ == tag) {
      found = o;
      break;
    }
  // Misses are stored as null as well, so asking for an absent tag stays cheap. Once the cache is
  // full, further tags are searched for on every call until the structure changes.
  if (tagCache_.size() < kTagCacheSize) tagCache_.emplace_back(tag, found);
  return found;
}

std::vector<GameObject*> World::FindAllWithTag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for (GameObject* o : objects_)
    if (Findable(o) && o->tag_ == tag) out.push_back(o);
  return out;
}

GameObject* World::Find(const std::string& nameOrPath) const {
  size_t slash = nameOrPath.find('/');
  // A plain name matches an object at any depth, the first in objects_ order.
  if (slash == std::string::npos) {
    for (GameObject* o : objects_)
      if (Findable(o) && o->name_ == nameOrPath) return o;
    return nullptr;
  }
  std::string head = nameOrPath.substr(0, slash);
  for (GameObject* o : objects_) {
    // With a path, the first name must be a root's: "Car/Body" does not match a "Car" lying under
    // something else. If one root lacks the rest of the path, the next of the same name is tried.
    if (!Findable(o) || o->transform_.parent() || o->name_ != head) continue;
    if (Transform* t = o->transform_.Find(nameOrPath.substr(slash + 1)))
      if (Findable(&t->gameObject())) return &t->gameObject();
  }
  return nullptr;
}

std::vector<GameObject*> World::Roots() const {
  // The result is a separate list, so UnloadScene can destroy roots while going through it.
  std::vector<GameObject*> out;
  for (GameObject* o : objects_)
    if (o->adopted_ && o->IsAlive() && !o->transform_.parent()) out.push_back(o);
  return out;
}

// ----- the frame -----

void World::RunStarts() {
  // Starts may add components that start in the same pass.
  for (size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    // Cleared before the checks, so a component skipped for being inactive can be queued again
    // when it is next activated.
    c->startQueued_ = false;
    if (c->dead_ || c->destroying_ || c->started_ || !c->isActiveAndEnabled()) continue;
    c->started_ = true;
    c->OnStart();
  }
  startQueue_.clear();
}

const std::vector<Component*>& World::HookList(Component::Hook h) {
  // The lists for all hooks are rebuilt together, at the start of the first pass after components
  // came or went.
  if (hookListsStale_) {
    hookListsStale_ = false;
    for (unsigned k = 0; k < Component::kHookCount; ++k) {
      std::vector<Component*>& list = hookLists_[k];
      list.clear();
      for (Component* c : components_) {
        // A template's objects never wake, so their components never run a hook.
        if (c->object_->isTemplate_) continue;
        // Done once per component, in the round for the first hook, because SkipsHook below relies
        // on what it learns.
        if (k == 0) c->LearnSkippedHooks();
        if (!c->SkipsHook(static_cast<Component::Hook>(k))) list.push_back(c);
      }
    }
  }
  return hookLists_[h];
}

template <class Fn>
void World::ForEachRunnable(Component::Hook h, Fn fn) {
  // A copy of the list's bounds: components added during the pass wait for the next one, and
  // the list is only made again at the start of a pass.
  const std::vector<Component*>& comps = HookList(h);
  const size_t n = comps.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = comps[i];
    // Tested right before each call, since a hook earlier in the pass may have disabled or
    // destroyed this component. Requiring started_ keeps frame hooks from running ahead of
    // OnStart.
    if (c->started_ && !c->destroying_ && c->enabled_ && !c->dead_ && c->object_->activeInHierarchy_) fn(*c);
  }
}

void World::Step(float dt) {
  if (frameTimeOverride_) dt = frameTimeOverride_(dt);
  if (dt < 0) dt = 0;
  // While this is set, LoadScene postpones its work to EndFrame, so no scene is swapped under a
  // running hook.
  inFrame_ = true;
  // The request is read once per frame, so a hold asked for by a hook takes effect with the next
  // frame.
  held_ = holdRequested_;
  if (held_) {
    StepHeld(dt);
    return;
  }
  // Game time moves by the clamped, scaled length, real time by the full one: after a 1 s stall at
  // scale 0.5, game time gains about 0.167 s and unscaled time 1 s.
  float clamped = std::min(dt, Time::kMaximumDeltaTime);
  time_.unscaledDeltaTime_ = dt;
  time_.unscaledTime_ += dt;
  time_.deltaTime_ = clamped * time_.timeScale_;
  time_.time_ += time_.deltaTime_;

  // Input events.
  mainThread_.Drain();
  input_.BeginFrame();
  if (inputSource_) inputSource_->Poll(*this, input_);
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->BeginFrame();

  // Fixed physics steps owed by the scaled time.
  time_.fixedAccumulator_ += time_.deltaTime_;
  // With 0.05 s owed and a step of 0.02, two steps run and 0.01 carries over to the next frame.
  // The small margin keeps rounding from pushing a step that is due into the next frame.
  while (time_.fixedAccumulator_ + 1e-9 >= time_.fixedDeltaTime_) {
    time_.fixedAccumulator_ -= time_.fixedDeltaTime_;
    time_.fixedTime_ += time_.fixedDeltaTime_;
    // Components created by the previous step start before this one. It runs before inFixedStep_
    // is set, so OnStart reads the frame's time, not the step's.
    RunStarts();
    time_.inFixedStep_ = true;
    ForEachRunnable(Component::kPhysicsStepHook, [](Component& c) { c.OnPhysicsStep(); });
    // Modules step after the component hooks, so what a hook sets takes part in the same step.
    for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->FixedStep(time_.fixedDeltaTime_);
    time_.inFixedStep_ = false;
  }

  // Called again because a short frame may owe no physics step, and because the last step may have
  // created components.
  RunStarts();
  ForEachRunnable(Component::kFrameHook, [](Component& c) { c.OnFrame(); });
  // Routines resume between the two frame hooks, so OnLateFrame sees what they did.
  routines_.RunDue();
  ForEachRunnable(Component::kLateFrameHook, [](Component& c) { c.OnLateFrame(); });
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->Draw();

  time_.inEndOfFrame_ = true;
  routines_.RunEndOfFrame();
  time_.inEndOfFrame_ = false;

  // Delayed destroys that are due, then everything destroyed this frame.
  for (auto& td : timedDestroys_)
    if (td.object && time_.time_ >= td.time) Destroy(td.object.get());
  timedDestroys_.erase(std::remove_if(timedDestroys_.begin(), timedDestroys_.end(),
                                      [&](const TimedDestroy& td) { return !td.object || time_.time_ >= td.time; }),
                       timedDestroys_.end());
  FlushDestroyed();

  // Runs last, so a scene switch begins with this frame's destroyed objects already freed.
  EndFrame();
}

void World::StepHeld(float dt) {
  // Game and real time stand still (a real-time wait of the watched run must not fall sooner).
  time_.unscaledDeltaTime_ = dt;
  // Component hooks, starts, routines and physics steps are all left out; input, the modules'
  // BeginFrame and Draw, and pending destroys still run, so the picture and the controls stay
  // alive.
  time_.deltaTime_ = 0;
  mainThread_.Drain();
  input_.BeginFrame();
  if (inputSource_) inputSource_->Poll(*this, input_);
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->BeginFrame();
  for (size_t i = 0; i < moduleOrder_.size(); ++i) moduleOrder_[i]->Draw();
  FlushDestroyed();
  EndFrame();
}

void World::EndFrame() {
  ++time_.frameCount_;
  inFrame_ = false;

  if (!pendingScene_.empty()) {
    // The request is moved out of the members before loading, so the failure callback can ask for
    // another scene without being overwritten.
    std::string name = std::move(pendingScene_);
    pendingScene_.clear();
    std::function<void()> onFailure = std::move(pendingSceneFailure_);
    pendingSceneFailure_ = nullptr;
    Result<void> r = LoadSceneNow(name);
    if (!r) {
      Log::Error("{}", r.error());
      if (onFailure) onFailure();
    }
  }
}

// ----- scenes -----

Result<void> World::LoadScene(const std::string& name, std::function<void()> onFailure) {
  // Within a frame, Ok just means the request was noted; a failure comes later, in the log and
  // through onFailure. A second request in the same frame replaces the first.
  if (inFrame_) {
    pendingScene_ = name;
    pendingSceneFailure_ = std::move(onFailure);
    return Ok();
  }
  Result<void> r = LoadSceneNow(name);
  if (!r && onFailure) onFailure();
  return r;
}

static bool ReadFile(const std::filesystem::path& p, std::string& out) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}

Result<void> World::LoadSceneNow(const std::string& name) {
  // The name becomes part of a path under scenes/, so separators and ".." are refused before the
  // disk is touched.
  if (name.empty() || name.find("..") != std::string::npos || name.find('/') != std::string::npos ||
      name.find('\\') != std::string::npos) {
    return Fail("Scene name '" + name + "' is not a scene of the game");
  }
  std::filesystem::path file = contentDir_ / "scenes" / (name + ".json");
  std::string text;
  if (!ReadFile(file, text)) return Fail("Scene '" + name + "' not found: " + file.string(), file.string());
  Result<Json> doc = ParseJsonText(text);
  if (!doc) return Fail(file.string() + ": " + doc.error(), file.string());
  return LoadParsed(name, file.string(), doc.value());
}

Result<void> World::LoadSceneFile(const std::filesystem::path& file) {
  std::string text;
  if (!ReadFile(file, text)) return Fail("Scene file not found: " + file.string(), file.string());
  Result<Json> doc = ParseJsonText(text);
  if (!doc) return Fail(file.string() + ": " + doc.error(), file.string());
  // The scene is named after the file without folder and extension: levels/Town.json becomes
  // "Town".
  return LoadParsed(file.stem().string(), file.string(), doc.value());
}

Result<void> World::LoadSceneJson(const std::string& name, const std::string& jsonText) {
  Result<Json> doc = ParseJsonText(jsonText);
  if (!doc) return Fail(name + ": " + doc.error(), name);
  // There is no file, so the name stands in for it in messages.
  return LoadParsed(name, name, doc.value());
}

void World::UnloadScene() {
  // Modules hear of it first, while every object still exists.
  for (WorldModule* m : moduleOrder_) m->SceneUnloading();
  for (GameObject* r : Roots())
    if (!r->persistent_) DestroyNow(r);
  // Entries that just died with their roots are taken out; what remains queued belongs to
  // surviving objects and is handled by FlushDestroyed.
  destroyQueue_.erase(std::remove_if(destroyQueue_.begin(), destroyQueue_.end(),
                                     [](GameObject* o) { return !o->IsAlive(); }),
                      destroyQueue_.end());
  componentDestroyQueue_.erase(std::remove_if(componentDestroyQueue_.begin(), componentDestroyQueue_.end(),
                                              [](Component* c) { return c->dead_; }),
                               componentDestroyQueue_.end());
  FlushDestroyed();
}

// The running layer names and collision pairs with the file's own added: what the world's
// layers become when the scene loads.
static Result<Layers> ParseLayerSettings(const Layers& running, const Json& doc, const std::string& file) {
  // Edits go to a copy, so a failure halfway leaves the running layers alone. Names from earlier
  // scenes stay defined, because the copy starts from them.
  Layers layers = running;
  if (auto it = doc.find("layers"); it != doc.end()) {
    if (!it->is_object()) return Fail(file + ": \"layers\" must map layer names to indices", file, "layers");
    for (auto& [n, v] : it->items()) {
      // The range test comes first, so get<int> is reached only for a whole number from 0 to 31.
      if (!IntegerWithin(v, 0, 31) || !layers.Define(n, v.get<int>()))
        return Fail(file + ": layer '" + n + "' needs an index from 0 to 31", file, "layers." + n);
    }
  }
  // Read after "layers", so pairs may use names this same file defines.
  if (auto it = doc.find("ignoreLayerCollisions"); it != doc.end()) {
    const char* field = "ignoreLayerCollisions";
    if (!it->is_array()) return Fail(file + ": \"ignoreLayerCollisions\" must be a list of layer-name pairs", file, field);
    for (auto& pair : *it) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
        return Fail(file + ": \"ignoreLayerCollisions\" entries are pairs of layer names", file, field);
      int a = layers.NameToLayer(pair[0].get<std::string>());
      int b = layers.NameToLayer(pair[1].get<std::string>());
      if (a < 0 || b < 0) return Fail(file + ": \"ignoreLayerCollisions\" names an unknown layer", file, field);
      layers.IgnoreCollision(a, b);
    }
  }
  return layers;
}

Result<void> World::LoadParsed(const std::string& name, const std::string& file, const Json& doc) {
  if (!doc.is_object()) return Fail(file + ": a scene file holds a JSON object", file);
  for (auto& [key, value] : doc.items()) {
    (void)value;
    if (key == "objects" || key == "layers" || key == "ignoreLayerCollisions" || key == "comment") continue;
    // A misspelled section fails the load here, before any object is built.
    if (!Sections().count(key)) return Fail(file + ": unknown scene section '" + key + "'", file, key);
  }

  // Step one: the whole file read and checked. The objects are built staged (not awake, never
  // found, outside physics) and every section parsed into its description; the running scene,
  // its layers and its modules stay as they are.
  Result<Layers> layers = ParseLayerSettings(layers_, doc, file);
  if (!layers) return layers.failure();
  LoadContext ctx(*this, file);
  // Objects resolve layer names against the file's new settings, which the world itself does not
  // have yet.
  ctx.SetLayers(&layers.value());
  // From the first staged object on, failures must leave through this helper, or the staged trees
  // would stay in the world.
  auto fail = [&](Error e) -> Result<void> {
    DiscardStaged(ctx.roots());
    return e;
  };
  if (auto it = doc.find("objects"); it != doc.end()) {
    if (!it->is_array()) return Fail(file + ": \"objects\" must be a list", file, "objects");
    for (const Json& desc : *it) {
      Result<GameObject*> o = ObjectFactory::Build(desc, nullptr, "", ctx);
      if (!o) return fail(o.failure());
      ctx.roots().push_back(o.value());
    }
  }
  // References are resolved once all objects exist, so one may point to an object further down the
  // file.
  if (Result<void> r = ctx.RunDeferred(); !r) return fail(r.failure());
  std::vector<SceneSectionApply> applies;
  for (auto& [key, value] : doc.items()) {
    auto section = Sections().find(key);
    if (section == Sections().end()) continue;
    Result<SceneSectionApply> parsed = section->second(*this, value, ctx);
    if (!parsed) return fail(Fail(file + ": section '" + key + "': " + parsed.error(), file, key));
    // A section may return an empty function when it has nothing to apply; calling one would
    // throw.
    if (parsed.value()) applies.push_back(std::move(parsed.value()));
  }

  // Step two: the swap, which cannot fail.
  UnloadScene();
  // The new layers and scene name are in place before Adopt, so the waking hooks already see them.
  // Sections are applied to the awake scene, and modules hear SceneLoaded after that.
  layers_ = std::move(layers.value());
  activeScene_ = name;
  ++sceneLoads_;
  Adopt(ctx.roots());
  for (const SceneSectionApply& apply : applies) apply(*this);
  for (WorldModule* m : moduleOrder_) m->SceneLoaded();
  return Ok();
}

}  // namespace kerb
