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

const bool kSectionsRegistered = [] {
  RegisterSceneSection("render", [](World& w, const Json& j, LoadContext&) {
    return w.Module<GraphicsWorld>().renderSettings().Load(j);
  });
  RegisterSceneSection("materials", [](World& w, const Json& j, LoadContext&) -> std::string {
    if (!j.is_object()) return "expected an object mapping material names to definitions";
    for (auto& [name, def] : j.items())
      if (std::string err = w.Module<GraphicsWorld>().materials().Define(name, def); !err.empty()) return err;
    return "";
  });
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
void GraphicsWorld::Register(MeshRenderer* r) { AddOnce(renderers_, r); }
void GraphicsWorld::Unregister(MeshRenderer* r) {
  staticIndex_.Remove(r);
  RemoveFrom(renderers_, r);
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
  if (rebuildStaticIndex_) {
    // Everything present when a scene finished loading counts as static until it moves.
    rebuildStaticIndex_ = false;
    staticIndex_.Clear();
    for (MeshRenderer* r : renderers_) staticIndex_.Insert(r);
  }
  // Static renderers: only those in cells a camera may see are tested; the seen ones carry
  // this pass's stamp. Their bounds are the ones cached when they were filed.
  if (++visibilityStamp_ == 0) visibilityStamp_ = 1;
  const unsigned stamp = visibilityStamp_;
  std::vector<Frustum> views;
  views.reserve(cams.size());
  for (Camera* c : cams) views.push_back(c->ViewFrustum());
  for (size_t i = 0; i < cams.size(); ++i) {
    const Camera& c = *cams[i];
    const Frustum& view = views[i];
    staticIndex_.ForEachNear(view, [&](MeshRenderer* r) {
      if (r->seenStamp_ != stamp && c.DrawsLayer(r->gameObject().layer()) && view.MaySee(r->bounds_)) r->seenStamp_ = stamp;
    });
  }
  struct Change {
    Ref<MeshRenderer> renderer;
    bool visible;
  };
  std::vector<Change> changes;
  for (MeshRenderer* r : renderers_) {
    bool seen = false;
    if (r->isActiveAndEnabled()) {
      if (r->inStaticIndex() && r->BoundsStale(r->rawMesh())) staticIndex_.Remove(r);  // it moved: test it from now on
      if (r->inStaticIndex()) {
        seen = r->seenStamp_ == stamp;
      } else {
        Bounds b = r->bounds();
        int layer = r->gameObject().layer();
        for (size_t i = 0; i < cams.size() && !seen; ++i) seen = cams[i]->DrawsLayer(layer) && views[i].MaySee(b);
      }
    }
    if (seen != r->visible_) {
      r->visible_ = seen;
      changes.push_back({r, seen});
    }
  }
  // Notify after the pass so hooks see every renderer's new state.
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
}

KERB_REGISTER_MODULE(GraphicsWorld, ModuleRank::kGraphics)

}  // namespace kerb
