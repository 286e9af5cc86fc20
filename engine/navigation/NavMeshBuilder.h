// Turns navigation geometry into a navigation mesh: voxelises the triangles, keeps what the
// agent can stand on and reach, and bakes it into one tile or a grid of tiles.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Result.h"
#include "engine/navigation/NavGeometry.h"
#include "engine/navigation/NavMesh.h"
#include "engine/navigation/NavMeshSettings.h"

namespace kerb {

struct NavMeshBuild {
  std::unique_ptr<NavMesh> mesh;  // never null
  int tileSize = 0;               // cells per tile side used, 0 for a single tile
};

class NavMeshBuilder {
 public:
  // Never throws; bad geometry or settings, or geometry with nothing walkable left after the
  // agent radius is taken off, give an error (also logged).
  static Result<NavMeshBuild> Build(const NavGeometry& geometry, const NavMeshSettings& settings);
};

}  // namespace kerb
