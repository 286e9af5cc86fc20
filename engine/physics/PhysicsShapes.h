// Bullet shapes built from the colliders' shape descriptions, and where those shapes sit in the
// world and on their bodies. Only the physics module's sources include this (and Bullet).
#pragma once

#include "engine/physics/PhysicsInternal.h"

namespace kerb {

class PhysicsShapes {
 public:
  // Rebuilds the collider's shape from its description and the object's scale. A large static
  // box becomes triangles (`asStatic`): rays and wheels land on it exactly.
  static void Build(ColliderState& s, bool asStatic);
  // The shape's pose in the world: scale excluded, the centre offset included.
  static btTransform WorldPose(const ColliderState& s);
  // The shape's pose in the frame of the body's object (unscaled).
  static btTransform RelativeToBody(const ColliderState& s, const BodyState& b);
};

}  // namespace kerb
