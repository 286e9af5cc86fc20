// Material arrays with per-renderer instances.
#include "engine/graphics/MeshRenderer.h"

#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/MeshFilter.h"

namespace kerb {

// Manages a renderer's material slots and caches the mesh filter and world box that drawing asks
// for. owned_ runs beside materials_: the shared setters clear its marks, SetMaterials and
// SetMaterial set them, and materials() and material() copy unmarked slots before handing them
// out. filter() feeds rawMesh and drawnMesh, and bounds() recomputes only when BoundsStale says
// so. GraphicsWorld knows the renderer from OnCreate until OnDestroyed.
KERB_REGISTER_COMPONENT(MeshRenderer)

void MeshRenderer::Reflect(ClassBuilder<MeshRenderer>& c) {
  c.Field("materials", &MeshRenderer::materials_)
      .Field("castShadows", &MeshRenderer::castShadows)
      .Field("receiveShadows", &MeshRenderer::receiveShadows);
}

void MeshRenderer::OnCreate() { world().Module<GraphicsWorld>().Register(this); }
void MeshRenderer::OnDestroyed() { world().Module<GraphicsWorld>().Unregister(this); }

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  owned_.assign(materials_.size(), false);
}

void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) materials_.resize(1);
  materials_[0] = std::move(m);
  owned_.resize(materials_.size(), false);
  owned_[0] = false;
}

std::vector<std::shared_ptr<Material>>& MeshRenderer::materials() {
  // Reflection fills materials_ directly and callers may resize the returned array, so the lengths
  // can differ; slots without a mark count as shared.
  owned_.resize(materials_.size(), false);
  for (size_t i = 0; i < materials_.size(); ++i) {
    if (owned_[i]) continue;
    materials_[i] = materials_[i] ? std::make_shared<Material>(*materials_[i]) : std::make_shared<Material>();
    owned_[i] = true;
  }
  return materials_;
}

void MeshRenderer::SetMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  owned_.assign(materials_.size(), true);
}

std::shared_ptr<Material> MeshRenderer::material() {
  if (materials_.empty()) {
    materials_.push_back(std::make_shared<Material>());
    owned_.assign(1, true);
  }
  owned_.resize(materials_.size(), false);
  // Only slot 0 is copied. With three shared slots the marks become true, false, false, and a
  // later materials() copies just the other two.
  if (!owned_[0]) {
    materials_[0] = materials_[0] ? std::make_shared<Material>(*materials_[0]) : std::make_shared<Material>();
    owned_[0] = true;
  }
  return materials_[0];
}

void MeshRenderer::SetMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) materials_.resize(1);
  materials_[0] = std::move(m);
  owned_.resize(materials_.size(), false);
  owned_[0] = true;
}

std::shared_ptr<Mesh> MeshRenderer::mesh() const {
  auto* f = GetComponent<MeshFilter>();
  return f ? f->sharedMesh : nullptr;
}

const MeshFilter* MeshRenderer::filter() const {
  // The answer holds until a component comes or goes somewhere (a filter destroyed is reaped,
  // and counted, before the frame goes on): the drawing asks for every renderer every frame.
  const uint64_t changes = Transform::ComponentChanges();
  // Null is a kept answer too: an object without a filter is not searched again until the count
  // moves.
  if (componentChanges_ == changes) return filter_;
  // Looking the filter up is a type test per component: checked in place first.
  const auto& comps = gameObject().components();
  // filter_ may point at a destroyed component, so it is first compared with the pointer in the
  // list; only a match lets IsAlive read through it.
  const bool cached = filter_ && filterSlot_ < comps.size() && comps[filterSlot_].get() == filter_ && filter_->IsAlive();
  componentChanges_ = changes;
  if (!cached) {
    filter_ = nullptr;
    for (size_t i = 0; i < comps.size(); ++i)
      if (comps[i]->IsAlive())
        if (auto* f = ComponentCast<const MeshFilter>(comps[i].get())) {
          filter_ = f;
          filterSlot_ = i;
          break;
        }
  }
  return filter_;
}

const Mesh* MeshRenderer::rawMesh() const {
  const MeshFilter* f = filter();
  return f ? f->sharedMesh.get() : nullptr;
}

const std::shared_ptr<Mesh>& MeshRenderer::drawnMesh() const {
  // The function returns a reference, so the empty answer needs an object that outlives the call.
  static const std::shared_ptr<Mesh> kNone;
  const MeshFilter* f = filter();
  return f ? f->sharedMesh : kNone;
}

Bounds MeshRenderer::bounds() const {
  const Mesh* m = rawMesh();
  if (!BoundsStale(m)) return bounds_;
  bounds_ = m ? m->bounds().TransformedBy(transform()) : Bounds(transform().position(), Vec3{});
  boundsValid_ = true;
  boundsVersion_ = transform().worldVersion();
  boundsMesh_ = m;
  boundsMeshVersion_ = m ? m->version() : 0;
  return bounds_;
}

}  // namespace kerb
