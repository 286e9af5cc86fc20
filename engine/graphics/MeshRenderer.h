// Draws the object's mesh with an array of materials (one per sub-mesh; any length). The array
// holds shared materials until code asks for materials(), which gives this renderer copies of
// its own so changes do not show on other renderers. Knows whether some camera sees it.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/geometry/Bounds.h"
#include "engine/graphics/Material.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/RendererGroups.h"

namespace kerb {

class Mesh;
class MeshFilter;

class MeshRenderer : public Component {
  KERB_COMPONENT(MeshRenderer)
 public:
  bool castShadows = true;
  bool receiveShadows = true;

  static void Reflect(ClassBuilder<MeshRenderer>& c);

  // ----- shared materials: changing one changes every renderer that holds it -----
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
  void SetSharedMaterials(std::vector<std::shared_ptr<Material>> m);
  std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_[0]; }
  void SetSharedMaterial(std::shared_ptr<Material> m);

  // ----- this renderer's own materials (copied from the shared ones on first access) -----
  std::vector<std::shared_ptr<Material>>& materials();
  // Sets the array; the renderer owns these pointers (they are not copied again).
  void SetMaterials(std::vector<std::shared_ptr<Material>> m);
  std::shared_ptr<Material> material();
  void SetMaterial(std::shared_ptr<Material> m);

  // Seen by at least one enabled camera during the last visibility pass.
  bool isVisible() const { return visible_; }
  // The mesh's box in world space (a point at the object when it has no mesh); kept until the
  // transform, the mesh or the mesh's contents change.
  Bounds bounds() const;
  // Still where it was when the scene loaded (or, after a move, for a while since), so the
  // visibility pass finds it in its static index instead of testing it every frame.
  bool inStaticIndex() const { return staticCell_ >= 0; }
  // The mesh drawn: the MeshFilter's on the same object; null if none.
  std::shared_ptr<Mesh> mesh() const;
  // The same, without a copy of the pointer or a search of the components: the drawing asks
  // for every renderer on every frame.
  const std::shared_ptr<Mesh>& drawnMesh() const;

  // Registration order in its world, unique there (0 before registration).
  uint64_t serial() const { return serial_; }
  // Where the drawing keeps its records of this renderer: indices into its own tables, which it
  // checks against serial() before use (so a stale or foreign one only costs a new record).
  struct DrawSlots {
    uint32_t mirror = ~0u;
    uint32_t batch = ~0u;
  };
  mutable DrawSlots drawSlots;

  void OnCreate() override;
  void OnDestroyed() override;

 private:
  friend class GraphicsWorld;
  friend class RendererGrid;
  friend class RendererGroups;
  // True when the transform, the mesh or its contents changed since bounds() last ran.
  bool BoundsStale(const Mesh* m) const {
    return !boundsValid_ || transform().worldVersion() != boundsVersion_ || m != boundsMesh_ ||
           (m && m->version() != boundsMeshVersion_);
  }
  const Mesh* rawMesh() const;
  const MeshFilter* filter() const;

  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> owned_;  // slots holding this renderer's own copies
  bool visible_ = false;

  mutable Bounds bounds_;
  mutable bool boundsValid_ = false;
  mutable unsigned boundsVersion_ = 0;
  mutable const Mesh* boundsMesh_ = nullptr;
  mutable unsigned boundsMeshVersion_ = 0;
  // The MeshFilter found last, and where in the object's component list (checked before use).
  mutable const MeshFilter* filter_ = nullptr;
  mutable size_t filterSlot_ = 0;
  mutable uint64_t componentChanges_ = ~uint64_t{0};  // Transform::ComponentChanges() when filter_ was found

  // The static index's bookkeeping (see RendererGrid).
  int staticCell_ = -1;
  unsigned seenStamp_ = 0;
  int stillPasses_ = 0;  // passes in a row without a bounds change while outside the index
  uint64_t serial_ = 0;  // registration order: the order of notifications
  unsigned candidateStamp_ = 0;
  // The moving renderers' bookkeeping (see RendererGroups).
  RendererGroups::Group* group_ = nullptr;
  int groupStill_ = 0;  // passes in a row with the same pose on its root while loose
};

}  // namespace kerb
