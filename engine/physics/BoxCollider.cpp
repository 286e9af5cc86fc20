// Box collider registration and shape description.
#include "engine/physics/BoxCollider.h"

namespace kerb {

KERB_REGISTER_COMPONENT(BoxCollider)

ShapeDesc BoxCollider::Describe() const {
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Box;
  d.center = center;
  d.size = size;
  return d;
}

}  // namespace kerb
