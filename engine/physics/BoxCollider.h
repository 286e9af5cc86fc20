// A box collider: a centre offset and a size in its object's local space.
#pragma once

#include "engine/physics/Collider.h"

namespace kerb {

class BoxCollider : public Collider {
  KERB_COMPONENT(BoxCollider)
 public:
  Vec3 center;
  Vec3 size{1, 1, 1};

  ShapeDesc Describe() const override;

  static void Reflect(ClassBuilder<BoxCollider>& c) {
    ReflectBase(c);
    c.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
  }
};

}  // namespace kerb
