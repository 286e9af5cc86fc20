// The triangles a scene's navigation mesh is built from, gathered from its static colliders.
#pragma once

#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Layers.h"

namespace kerb {

class World;

// The triangles of the static colliders (no body, not triggers, enabled and active) whose
// layer is in `walkable` (flag true) or else in `obstacles` (flag false), in world space,
// three indices per triangle, fronts facing out of the shape. Appends to the arrays.
void CollectStaticGeometry(World& world, LayerMask walkable, LayerMask obstacles, std::vector<Vec3>& vertices,
                           std::vector<int>& indices, std::vector<bool>& walkableFlags);

}  // namespace kerb
