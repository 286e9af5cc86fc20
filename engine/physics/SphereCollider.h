// A sphere collider: a centre offset and a radius (scaled by the largest axis scale).
#pragma once

#include "engine/physics/Collider.h"

namespace kerb {

class SphereCollider : public Collider {
  KERB_COMPONENT(SphereCollider)
 public:
  Vec3 center;
  float radius = 0.5f;

  ShapeDesc Describe() const override;

  static void Reflect(ClassBuilder<SphereCollider>& c) {
    ReflectBase(c);
    c.Field("center", &SphereCollider::center).Field("radius", &SphereCollider::radius);
  }
};

}  // namespace kerb
