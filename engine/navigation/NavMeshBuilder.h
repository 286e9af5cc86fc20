// Turns navigation geometry into a navigation mesh: voxelises the triangles, keeps what the
// agent can stand on and reach, and bakes it into one tile or a grid of tiles.
#pragma once

#include <memory>
#include <string>

#include "engine/navigation/NavGeometry.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshSettings.h"

namespace kerb {

struct NavMeshBuildResult {
  std::unique_ptr<NavMesh> mesh;  // null on failure
  std::string error;              // why it failed; empty on success
  int tileSize = 0;               // cells per tile side used, 0 for a single tile

  bool Ok() const { return mesh != nullptr; }
};

class NavMeshBuilder {
 public:
  // Never throws; bad geometry or settings, or geometry with nothing walkable left after the
  // agent radius is taken off, give an error (also logged).
  static NavMeshBuildResult Build(const NavGeometry& geometry, const NavMeshSettings& settings);
};

}  // namespace kerb
