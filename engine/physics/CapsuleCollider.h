// A capsule collider: centre, radius, height (end to end) and the local axis it lies along.
#pragma once

#include "engine/physics/Collider.h"

namespace kerb {

class CapsuleCollider : public Collider {
  KERB_COMPONENT(CapsuleCollider)
 public:
  Vec3 center;
  float radius = 0.5f;
  float height = 2.0f;
  int direction = 1;  // 0 = x, 1 = y, 2 = z

  ShapeDesc Describe() const override;

  static void Reflect(ClassBuilder<CapsuleCollider>& c) {
    ReflectBase(c);
    c.Field("center", &CapsuleCollider::center)
        .Field("radius", &CapsuleCollider::radius)
        .Field("height", &CapsuleCollider::height)
        .Field("direction", &CapsuleCollider::direction);
  }
};

}  // namespace kerb
