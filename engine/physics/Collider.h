// The base of every collider: trigger flag, material, the body it belongs to, its world
// bounds, and the plain shape description the physics world builds Bullet shapes from.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/PhysicsTypes.h"

namespace kerb {

class PhysicsWorld;
struct ColliderState;

// What a collider is, in its object's local space before scale.
struct ShapeDesc {
  enum class Kind { Box, Sphere, Capsule, Mesh };
  Kind kind = Kind::Box;
  Vec3 center;
  Vec3 size{1, 1, 1};    // box: full size
  float radius = 0.5f;   // sphere, capsule
  float height = 2.0f;   // capsule: end to end, caps included
  int direction = 1;     // capsule axis: 0 x, 1 y, 2 z
  const std::vector<Vec3>* vertices = nullptr;  // mesh
  const std::vector<int>* indices = nullptr;
  unsigned meshRevision = 0;

  bool SameAs(const ShapeDesc& o) const;
};

class Collider : public Component {
 public:
  bool isTrigger = false;
  PhysicsMaterial material;

  // The body this collider moves with (on its object or a parent), or null for a static one.
  RigidBody* attachedRigidbody() const;
  // World-space box around the collider.
  Bounds bounds() const;
  // The closest point on the collider to `point` (the point itself when inside); uses the
  // collider's shape exactly for boxes and spheres, its bounds otherwise.
  Vec3 ClosestPoint(Vec3 point) const;

  virtual ShapeDesc Describe() const = 0;
  // The collider's surface as world-space triangles whose front, Cross(b - a, c - a), faces out.
  void AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const;

  void OnEnabled() override;
  void OnDisabled() override;

 protected:
  template <class C>
  static void ReflectBase(ClassBuilder<C>& c) {
    c.Field("isTrigger", &Collider::isTrigger).Field("material", &Collider::material);
  }

 private:
  friend class PhysicsWorld;
  friend class PhysicsSync;
  friend class ContactEvents;
  ColliderState* state_ = nullptr;  // owned by the physics world while registered
};

}  // namespace kerb
