// Gathering the static colliders' triangles for the navigation mesh.
#include "engine/navigation/StaticGeometry.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"

namespace kerb {

// Walks every collider in the world and appends the triangles of those that pass the filters, with
// one flag per triangle, so that entry i of walkableFlags describes indices 3i to 3i + 2 if the
// arrays matched on entry.
void CollectStaticGeometry(World& world, LayerMask walkable, LayerMask obstacles, std::vector<Vec3>& vertices,
                           std::vector<int>& indices, std::vector<bool>& walkableFlags) {
  for (Collider* c : world.FindComponents<Collider>()) {
    if (!c->isActiveAndEnabled() || c->destroying() || c->isTrigger || c->attachedRigidbody()) continue;
    LayerMask bit = 1u << c->gameObject().layer();
    bool isWalkable = (walkable & bit) != 0;
    if (!isWalkable && !(obstacles & bit)) continue;
    size_t before = indices.size();
    c->AppendTriangles(vertices, indices);
    // The growth of indices gives the triangle count: a box adds 36, hence 12 flags.
    walkableFlags.insert(walkableFlags.end(), (indices.size() - before) / 3, isWalkable);
  }
}

}  // namespace kerb
