// The running scene's navigation mesh: built when the scene loads from the static colliders
// of its walkable layers (obstacle layers carve it), or read from a baked file. Scene files
// ask for it with a "navigation" section (see docs/navigation.md).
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
  // Hands the mesh over (the bake tool saves it); the scene is left without one.
  std::unique_ptr<NavMesh> TakeMesh() { return std::move(mesh_); }

  // Builds the mesh from the static, enabled, non-trigger colliders on the walkable layers,
  // carved by those on the obstacle layers (box, sphere and capsule obstacles also clear the
  // floor inside them). On a failure the mesh is empty.
  Result<void> BuildFromColliders(LayerMask walkable, LayerMask obstacles, const NavMeshSettings& settings);

  // The bake tool sets this before loading a scene: the "navigation" section then builds from
  // the colliders even where it names a baked file.
  void SetIgnoreBakedFile(bool ignore) { ignoreBakedFile_ = ignore; }
  bool ignoreBakedFile() const { return ignoreBakedFile_; }
  // The baked file the loaded scene's section names (relative to the content folder), or "".
  const std::string& bakedFile() const { return bakedFile_; }
  void SetBakedFile(std::string file) { bakedFile_ = std::move(file); }

  // The mesh of the scene that is going away is dropped with it.
  void SceneUnloading() override {
    mesh_.reset();
    bakedFile_.clear();
  }

  // The mesh of `world`'s scene, or null; never creates the module.
  static const NavMesh* Find(const World& world) {
    const SceneNavigation* n = world.FindModule<SceneNavigation>();
    return n ? n->mesh() : nullptr;
  }

  // The mesh queries on `world`'s scene; on a scene without a mesh they report failure (false,
  // an invalid path with no corners).
  static bool SamplePosition(const World& world, Vec3 point, float maxDistance, NavHit& hit);
  static NavPath CalculatePath(const World& world, Vec3 from, Vec3 to);
  static bool FindClosestEdge(const World& world, Vec3 point, NavHit& hit);

 private:
  World& world_;
  std::unique_ptr<NavMesh> mesh_;
  bool ignoreBakedFile_ = false;
  std::string bakedFile_;
};

}  // namespace kerb
