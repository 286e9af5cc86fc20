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
  Result<void> CheckSettings() const override {
    if (size.x >= 0 && size.y >= 0 && size.z >= 0) return Ok();
    return Fail("size: a box cannot have a negative size");
  }

  static void Reflect(ClassBuilder<BoxCollider>& c) {
    ReflectBase(c);
    c.Field("center", &BoxCollider::center).Field("size", &BoxCollider::size);
  }
};

}  // namespace kerb
