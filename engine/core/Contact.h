// What a component is told when a contact begins. The physics module fills it.
#pragma once

#include <vector>

#include "engine/base/Math.h"

namespace kerb {

class Collider;
class RigidBody;
class GameObject;

struct ContactPoint {
  Vec3 point;
  Vec3 normal;  // pointing from the other collider towards this one
};

struct Contact {
  Collider* collider = nullptr;      // the other collider
  GameObject* gameObject = nullptr;  // the other collider's object
  RigidBody* rigidbody = nullptr;    // the other body, if any
  Collider* thisCollider = nullptr;
  Vec3 relativeVelocity;             // other's velocity minus this one's at the contact
  std::vector<ContactPoint> contacts;
};

}  // namespace kerb
