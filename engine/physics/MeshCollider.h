// A static triangle-mesh collider: a built-in primitive (box, plane, quad), a model's mesh, or
// triangles given in code. Best left without a dynamic body: meshes collide as thin surfaces.
#pragma once

#include <vector>

#include "engine/geometry/Mesh.h"
#include "engine/physics/Collider.h"

namespace kerb {

enum class MeshPrimitive { Custom, Box, Plane, Quad };
KERB_ENUM_NAMES(MeshPrimitive, {"Custom", 0}, {"Box", 1}, {"Plane", 2}, {"Quad", 3})

class MeshCollider : public Collider {
  KERB_COMPONENT(MeshCollider)
 public:
  // Box: a unit cube. Plane: 10 by 10 in x and z, facing up. Quad: 1 by 1 in x and y, facing -z.
  MeshPrimitive primitive = MeshPrimitive::Plane;
  // A model's mesh (scene field "mesh", written as for a MeshFilter). When set it is used
  // instead of the primitive, every sub-mesh of it; edits count once the mesh is marked
  // changed. Its triangles face the way its normals do.
  std::shared_ptr<Mesh> sharedMesh;

  // Uses these triangles (three indices each, in local space, front Cross(b - a, c - a));
  // sets the primitive to Custom and clears sharedMesh. Triangles with indices out of range
  // or a non-finite corner are dropped with a logged error.
  void SetTriangles(std::vector<Vec3> vertices, std::vector<int> indices);
  // Uses the model's mesh (the same as setting sharedMesh).
  void SetMesh(std::shared_ptr<Mesh> mesh) { sharedMesh = std::move(mesh); }
  const std::vector<Vec3>& vertices() const;
  const std::vector<int>& indices() const;

  ShapeDesc Describe() const override;

  static void Reflect(ClassBuilder<MeshCollider>& c) {
    ReflectBase(c);
    c.Field("primitive", &MeshCollider::primitive).Field("mesh", &MeshCollider::sharedMesh);
  }

 private:
  void Refresh() const;
  mutable std::vector<Vec3> vertices_;
  mutable std::vector<int> indices_;
  mutable MeshPrimitive built_ = MeshPrimitive::Custom;
  mutable bool hasBuilt_ = false;
  mutable unsigned revision_ = 0;
  mutable std::shared_ptr<Mesh> builtMesh_;  // the model mesh the triangles came from
  mutable unsigned builtMeshVersion_ = 0;
};

}  // namespace kerb
