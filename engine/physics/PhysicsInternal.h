// Bullet-side state of the physics module: what each registered collider and body owns in
// the dynamics world. Only the physics module's sources include this (and Bullet).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

namespace kerb {

inline btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform Pose(Vec3 p, Quat q) { return btTransform(ToBt(q.Normalized()), ToBt(p)); }

// The user pointer of every collision object we add.
struct ProxyInfo {
  Collider* collider = nullptr;  // a standalone collider (static or trigger)
  BodyState* body = nullptr;     // the body it is, or moves with
  bool trigger = false;
  int layer = 0;
};

struct ColliderState {
  enum class Mode { Unassigned, Static, Trigger, Child };
  Collider* owner = nullptr;
  size_t index = 0;  // in the physics world's list
  uint64_t serial = 0;  // registration order: the list's order in a world that removed nothing
  Mode mode = Mode::Unassigned;
  BodyState* body = nullptr;  // the body it moves with
  int childIndex = -1;        // in the body's compound shape
  std::unique_ptr<btCollisionShape> shape;
  std::unique_ptr<btTriangleMesh> mesh;  // storage behind a triangle shape
  std::unique_ptr<btCollisionObject> object;  // standalone colliders only
  ProxyInfo proxy;
  bool inWorld = false;
  // What the shape and pose were built from, to notice changes.
  ShapeDesc desc;
  Vec3 scale{1, 1, 1};
  unsigned chain = ~0u;
  PhysicsMaterial material;
  bool builtTrigger = false;
  btTransform relative = btTransform::getIdentity();  // to the body object's frame (unscaled)
};

struct BodyState {
  RigidBody* owner = nullptr;
  size_t index = 0;
  uint64_t serial = 0;  // registration order, as for colliders
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::vector<ColliderState*> children;  // compound order
  std::vector<ColliderState*> triggers;  // trigger colliders riding on the body
  std::vector<WheelCollider*> wheels;
  ProxyInfo proxy;
  bool inWorld = false;
  bool needsRebuild = true;

  Vec3 com;             // object-local centre of mass
  bool comSet = false;  // set by the game rather than computed
  // Settings as applied to Bullet.
  float mass = 0;
  bool kinematic = false, gravity = true, detect = true, continuous = false;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  btVector3 gravityApplied{0, 0, 0};

  unsigned chain = ~0u;  // the object's transform chain after our last write
  btVector3 force{0, 0, 0}, torque{0, 0, 0};  // for the coming step, world space
  btVector3 preVelocity{0, 0, 0}, preAngular{0, 0, 0};  // at the start of the current substep
  btTransform kinematicFrom, kinematicTo;

  // The object's pose (its origin, not the centre of mass).
  btTransform ObjectPose() const { return body->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-com)); }
  bool Dynamic() const { return !kinematic; }
};

// The first enabled body among the object's own components (PhysicsWorld::OwningBody looks
// up the parents too).
RigidBody* BodyOnObject(const GameObject& object);

// Sum of the transform versions from `t` up to (not including) `stop`: changes whenever any
// of those transforms is moved or reparented.
unsigned ChainVersion(const Transform& t, const Transform* stop = nullptr);

// One body's wheels for one internal step: rays, suspension, tyres, spin (WheelCollider.cpp).
struct WheelSample;
struct WheelSimulation {
  static void Step(btCollisionWorld& world, BodyState& body, float h, float gravity, LayerMask mask);
  // A kinematic body's wheels: placed on the ground and rolling with it, pushing nothing.
  static void FollowKinematic(btCollisionWorld& world, BodyState& body, float dt, LayerMask mask);
  static WheelSample Cast(btCollisionWorld& world, const BodyState& body, const btTransform& objectPose,
                          WheelCollider& wheel, LayerMask mask);
  static void UpdateSprungMasses(BodyState& body);
  static void UpdateMount(WheelCollider& w, const Transform& bodyObject);
};

// The proxy record of a collision object we added (null for Bullet's own, like a query probe).
inline ProxyInfo* ProxyOf(const btCollisionObject* o) {
  return o ? static_cast<ProxyInfo*>(o->getUserPointer()) : nullptr;
}

// Which collider of a collision object a hit or contact point belongs to.
Collider* ColliderOf(const btCollisionObject* object, int childIndex);

// A ray query through Bullet with our layer, trigger and own-body filters.
struct RayQuery : btCollisionWorld::RayResultCallback {
  struct Hit {
    const btCollisionObject* object;
    int child;
    float fraction;
    btVector3 normal;
  };
  LayerMask mask = kAllLayers;
  bool hitTriggers = true;
  const BodyState* ignore = nullptr;
  bool all = false;
  std::vector<Hit> hits;

  bool needsCollision(btBroadphaseProxy* proxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override;
};

// Keeps apart pairs the game never wants to touch, before Bullet spends time on them.
struct PairFilter : btOverlapFilterCallback {
  const Layers* layers = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

}  // namespace kerb
