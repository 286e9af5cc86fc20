// The running scene's navigation mesh: built when the scene loads from the static colliders
// of its walkable layers (obstacle layers carve it), or read from a baked file. Scene files
// ask for it with a "navigation" section (see docs/scene-format.md).
#pragma once

#include <memory>
#include <string>

#include "engine/core/World.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshSettings.h"

namespace kerb {

class SceneNavigation : public WorldModule {
 public:
  explicit SceneNavigation(World& world) : world_(world) {}

  // Null while the scene has no mesh (queries then have nothing to ask).
  const NavMesh* mesh() const { return mesh_.get(); }
  void SetMesh(std::unique_ptr<NavMesh> mesh) { mesh_ = std::move(mesh); }

  // Builds the mesh from the static, enabled, non-trigger colliders on the walkable layers,
  // carved by those on the obstacle layers. Returns an error text (the mesh is then empty)
  // or "".
  std::string BuildFromColliders(LayerMask walkable, LayerMask obstacles, const NavMeshSettings& settings);

  // The mesh of the scene that is going away is dropped with it.
  void SceneUnloading() override { mesh_.reset(); }

  // The mesh of `world`'s scene, or null; never creates the module.
  static const NavMesh* Find(const World& world) {
    const SceneNavigation* n = world.FindModule<SceneNavigation>();
    return n ? n->mesh() : nullptr;
  }

 private:
  World& world_;
  std::unique_ptr<NavMesh> mesh_;
};

}  // namespace kerb
