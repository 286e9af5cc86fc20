// Sphere collider registration and shape description.
#include "engine/physics/SphereCollider.h"

namespace kerb {

KERB_REGISTER_COMPONENT(SphereCollider)

ShapeDesc SphereCollider::Describe() const {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Sphere;
  d.center = center;
  d.radius = radius;
  return d;
}

}  // namespace kerb
