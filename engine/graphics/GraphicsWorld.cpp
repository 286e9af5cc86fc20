// Registration of presentation components, the visibility pass and the scene sections
// "render" (fog, ambient, sky) and "materials" (named material definitions).
#include "engine/graphics/GraphicsWorld.h"

#include <algorithm>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/graphics/ParticleSystem.h"

namespace kerb {

namespace {

template <class T>
void AddOnce(std::vector<T*>& v, T* p) {
  if (p && std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}
template <class T>
void RemoveFrom(std::vector<T*>& v, T* p) {
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}

// "render": fog, ambient light and sky over the defaults (each scene starts from them).
Result<SceneSectionApply> ParseRenderSection(World&, const Json& j, LoadContext&) {
  Result<RenderSettings> settings = RenderSettings{}.Read(j);
  if (!settings) return settings.failure();
  return SceneSectionApply(
      [s = std::move(settings.value())](World& w) { w.Module<GraphicsWorld>().renderSettings() = s; });
}

// "materials": {"Road": {...}, ...}, read apart and defined in the library when the scene loads.
Result<SceneSectionApply> ParseMaterialsSection(World& w, const Json& j, LoadContext&) {
  if (!j.is_object()) return Fail("expected an object mapping material names to definitions");
  std::vector<std::shared_ptr<Material>> read;
  MaterialLibrary& library = w.Module<GraphicsWorld>().materials();
  for (auto& [name, def] : j.items()) {
    Result<std::shared_ptr<Material>> m = library.Read(name, def);
    if (!m) return m.failure();
    read.push_back(std::move(m.value()));
  }
  return SceneSectionApply([read = std::move(read)](World& w) {
    MaterialLibrary& library = w.Module<GraphicsWorld>().materials();
    for (const auto& m : read) library.Define(*m);
  });
}

const bool kSectionsRegistered = [] {
  RegisterSceneSection("render", ParseRenderSection);
  RegisterSceneSection("materials", ParseMaterialsSection);
  SetNamedMeshLookup([](World& w, const std::string& name) { return w.Module<GraphicsWorld>().materials().GetMesh(name); });
  return true;
}();

}  // namespace

GraphicsWorld::GraphicsWorld(World& world) : world_(world), materials_(world) { (void)kSectionsRegistered; }

void GraphicsWorld::SetGraphicsTier(int tier) { graphicsTier_ = ClampInt(tier, 0, 2); }

Camera* GraphicsWorld::MainCamera() const {
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
  return nullptr;
}

std::vector<Camera*> GraphicsWorld::ActiveCameras() const {
  std::vector<Camera*> out;
  for (Camera* c : cameras_)
    if (c->isActiveAndEnabled()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  return out;
}

void GraphicsWorld::Register(Camera* c) { AddOnce(cameras_, c); }
void GraphicsWorld::Unregister(Camera* c) { RemoveFrom(cameras_, c); }
void GraphicsWorld::Register(MeshRenderer* r) {
  if (std::find(renderers_.begin(), renderers_.end(), r) != renderers_.end()) return;
  r->serial_ = ++nextSerial_;
  renderers_.push_back(r);
  moving_.Add(r);
}
void GraphicsWorld::Unregister(MeshRenderer* r) {
  staticIndex_.Remove(r);
  moving_.Remove(r);
  RemoveFrom(renderers_, r);
  RemoveFrom(visibleLast_, r);
  RemoveFrom(candidates_, r);
  RemoveFrom(refile_, r);
}
void GraphicsWorld::Register(Light* l) { AddOnce(lights_, l); }
void GraphicsWorld::Unregister(Light* l) { RemoveFrom(lights_, l); }
void GraphicsWorld::Register(ParticleSystem* p) { AddOnce(particleSystems_, p); }
void GraphicsWorld::Unregister(ParticleSystem* p) { RemoveFrom(particleSystems_, p); }

void GraphicsWorld::Draw() {
  const float dt = world_.time().deltaTime();
  // Index loops: a hook below may create more components (they join next frame).
  const size_t nSystems = particleSystems_.size();
  for (size_t i = 0; i < nSystems && i < particleSystems_.size(); ++i) {
    ParticleSystem* p = particleSystems_[i];
    if (p->isActiveAndEnabled()) p->Simulate(dt);
  }
  UpdateVisibility();
}

void GraphicsWorld::UpdateVisibility() {
  std::vector<Camera*> cams = ActiveCameras();
  bool walkAll = false;
  if (rebuildStaticIndex_) {
    // Everything present when a scene finished loading counts as static until it moves.
    rebuildStaticIndex_ = false;
    staticIndex_.Clear();
    moving_.Clear();
    for (MeshRenderer* r : renderers_) staticIndex_.Insert(r);
    walkAll = true;
  }
  // A filed renderer can only change its box by a move of its transform or an ancestor, a mesh
  // edit or another filter: all counted. Without any since the last pass, a filed renderer
  // that no camera's cells hold and that was not visible stays as it is, and is not visited.
  const uint64_t watched = Transform::WatchedChanges(), edits = Mesh::Edits();
  walkAll = walkAll || watched != seenWatchedChanges_ || edits != seenMeshEdits_;
  seenWatchedChanges_ = watched;
  seenMeshEdits_ = edits;
  // Static renderers: only those in cells a camera may see are tested; the seen ones carry
  // this pass's stamp. Their bounds are the ones cached when they were filed.
  if (++visibilityStamp_ == 0) visibilityStamp_ = 1;
  const unsigned stamp = visibilityStamp_;
  std::vector<Frustum> views;
  views.reserve(cams.size());
  for (Camera* c : cams) views.push_back(c->ViewFrustum());
  candidates_.clear();
  auto candidate = [&](MeshRenderer* r) {
    if (r->candidateStamp_ == stamp) return;
    r->candidateStamp_ = stamp;
    candidates_.push_back(r);
  };
  for (size_t i = 0; i < cams.size(); ++i) {
    const Camera& c = *cams[i];
    const Frustum& view = views[i];
    staticIndex_.ForEachNear(view, [&](MeshRenderer* r) {
      if (r->seenStamp_ != stamp && c.DrawsLayer(r->gameObject().layer()) && view.MaySee(r->bounds_)) {
        r->seenStamp_ = stamp;
        if (!walkAll) candidate(r);
      }
    });
  }
  if (!walkAll) {
    for (MeshRenderer* r : visibleLast_) candidate(r);
    std::sort(candidates_.begin(), candidates_.end(),
              [](const MeshRenderer* a, const MeshRenderer* b) { return a->serial_ < b->serial_; });
  }
  const std::vector<MeshRenderer*>& pass = walkAll ? renderers_ : candidates_;
  struct Change {
    Ref<MeshRenderer> renderer;
    bool visible;
    uint64_t serial;
  };
  std::vector<Change> changes;
  auto record = [&](MeshRenderer* r, bool seen) {
    if (seen == r->visible_) return;
    r->visible_ = seen;
    changes.push_back({r, seen, r->serial_});
  };
  visibleLast_.clear();
  for (MeshRenderer* r : pass) {
    if (!r->inStaticIndex()) {
      // Tested with its tree's group below (one outside both after an unload joins one now).
      if (!moving_.Contains(r)) moving_.Add(r);
      continue;
    }
    // A filed renderer that moved leaves the index whether or not it is active, so a move
    // while inactive is not missed when it wakes.
    if (r->BoundsStale(r->rawMesh())) {
      staticIndex_.Remove(r);  // it moved: test it from now on
      moving_.Add(r);
      continue;
    }
    const bool seen = r->isActiveAndEnabled() && r->seenStamp_ == stamp;
    if (seen) visibleLast_.push_back(r);
    record(r, seen);
  }
  // The renderers outside the index, one box per tree where the parts keep their pose on it.
  refile_.clear();
  auto test = [&](MeshRenderer* r, bool alone) {
    bool seen = false;
    if (r->isActiveAndEnabled()) {
      const bool moved = r->BoundsStale(r->rawMesh());
      Bounds b = r->bounds();
      int layer = r->gameObject().layer();
      for (size_t i = 0; i < cams.size() && !seen; ++i) seen = cams[i]->DrawsLayer(layer) && views[i].MaySee(b);
      // Still for a while and alone in its tree: filed again with the bounds it has now, and
      // it leaves again on its next move like any other.
      r->stillPasses_ = moved ? 0 : r->stillPasses_ + 1;
      if (alone && r->stillPasses_ >= kStillPassesToRefile) {
        r->stillPasses_ = 0;
        refile_.push_back(r);
      }
    }
    record(r, seen);
    return seen;
  };
  std::vector<unsigned> layers;
  layers.reserve(cams.size());
  for (Camera* c : cams) layers.push_back(static_cast<unsigned>(c->cullingMask));
  moving_.Pass(views, layers, kStillPassesToRefile, test, record, [&](MeshRenderer* r) { refile_.push_back(r); });
  for (MeshRenderer* r : refile_) {
    moving_.Remove(r);
    staticIndex_.Insert(r);
    if (r->visible_) visibleLast_.push_back(r);
  }
  // Notify after the pass so hooks see every renderer's new state, in registration order.
  std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.serial < b.serial; });
  for (Change& ch : changes) {
    MeshRenderer* r = ch.renderer.get();
    if (!r || r->destroying()) continue;
    std::vector<Ref<Component>> comps;
    for (auto& c : r->gameObject().components()) comps.emplace_back(c.get());
    for (auto& ref : comps) {
      Component* c = ref.get();
      if (!c || !c->created() || c->destroying()) continue;
      ch.visible ? c->OnVisible() : c->OnInvisible();
    }
  }
}

void GraphicsWorld::SceneLoaded() {
  materials_.ReportUndefined();
  rebuildStaticIndex_ = true;
}

void GraphicsWorld::SceneUnloading() {
  renderSettings_ = RenderSettings{};
  staticIndex_.Clear();
  seenWatchedChanges_ = ~0ull;  // the next pass visits every renderer
}

KERB_REGISTER_MODULE(GraphicsWorld, ModuleRank::kGraphics)

}  // namespace kerb
