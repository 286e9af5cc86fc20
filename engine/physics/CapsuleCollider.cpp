// Capsule collider registration and shape description.
#include "engine/physics/CapsuleCollider.h"

namespace kerb {

KERB_REGISTER_COMPONENT(CapsuleCollider)

ShapeDesc CapsuleCollider::Describe() const {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Capsule;
  d.center = center;
  d.radius = radius;
  d.height = height;
  d.direction = direction < 0 || direction > 2 ? 1 : direction;
  return d;
}

}  // namespace kerb
