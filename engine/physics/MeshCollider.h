// A static triangle-mesh collider: a built-in primitive (box, plane, quad) or triangles
// given in code. Best left without a dynamic body: meshes collide as thin surfaces.
#pragma once

#include <vector>

#include "engine/physics/Collider.h"

namespace kerb {

enum class MeshPrimitive { Custom, Box, Plane, Quad };
KERB_ENUM_NAMES(MeshPrimitive, {"Custom", 0}, {"Box", 1}, {"Plane", 2}, {"Quad", 3})

class MeshCollider : public Collider {
  KERB_COMPONENT(MeshCollider)
 public:
  // Box: a unit cube. Plane: 10 by 10 in x and z, facing up. Quad: 1 by 1 in x and y, facing -z.
  MeshPrimitive primitive = MeshPrimitive::Plane;

  // Uses these triangles (three indices each, in local space); sets the primitive to Custom.
  // Indices out of range are dropped with a logged error.
  void SetTriangles(std::vector<Vec3> vertices, std::vector<int> indices);
  const std::vector<Vec3>& vertices() const;
  const std::vector<int>& indices() const;

  ShapeDesc Describe() const override;

  static void Reflect(ClassBuilder<MeshCollider>& c) {
    ReflectBase(c);
    c.Field("primitive", &MeshCollider::primitive);
  }

 private:
  void Refresh() const;
  mutable std::vector<Vec3> vertices_;
  mutable std::vector<int> indices_;
  mutable MeshPrimitive built_ = MeshPrimitive::Custom;
  mutable bool hasBuilt_ = false;
  mutable unsigned revision_ = 0;
};

}  // namespace kerb
