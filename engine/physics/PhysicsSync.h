// Bullet's objects kept in line with the physics components: standalone colliders (static ones
// and triggers), bodies with their compound shapes, which collider and wheel rides on which
// body, and the settings, poses and layers the game changes between steps.
// Only the physics module's sources include this (and Bullet).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/DynamicsWorld.h"
#include "engine/physics/PhysicsInternal.h"

namespace kerb {

class PhysicsSync {
 public:
  // `gravity` is the physics world's, read whenever a body's gravity is applied.
  PhysicsSync(World& world, DynamicsWorld& dynamics, const Vec3& gravity);
  ~PhysicsSync();
  PhysicsSync(const PhysicsSync&) = delete;
  PhysicsSync& operator=(const PhysicsSync&) = delete;

  // ----- registration by the components -----
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(RigidBody& b);
  void RemoveBody(RigidBody& b);
  void AddWheel(WheelCollider& w);
  void RemoveWheel(WheelCollider& w);

  // Assigns colliders and wheels to bodies after registrations changed; cheap otherwise.
  void SyncTopology() {
    if (topologyDirty_) ResolveTopology();
  }
  // Before a step: layers, body settings, moved objects, changed shapes and materials.
  void PollComponents();

  // Before a fixed step of `dt` (kinematic targets set): kinematic bodies that detect
  // collisions wait out of the broadphase while nothing they could touch (a dynamic body, a
  // trigger) can come near them within the step, and come back before it could.
  void ParkDistantBodies(float dt);

  void RebuildBody(BodyState& b);
  void ApplyGravity(BodyState& b);
  void MoveStandalone(ColliderState& s, const btTransform& pose);

  // For a scene load that starts the physics afresh: every object out of the Bullet world
  // before it is made anew, then the lists back in registration order with everything to be
  // assigned and rebuilt at the next sync, as in a new world.
  void ReleaseFromBullet();
  void RestoreRegistrationOrder();

  const std::vector<std::unique_ptr<BodyState>>& bodies() const { return bodies_; }
  int colliderCount() const { return static_cast<int>(colliders_.size()); }

 private:
  void AddStandalone(ColliderState& s);
  static void SetStandaloneActivation(ColliderState& s);
  void RemoveStandalone(ColliderState& s);
  void RemoveBodyObject(BodyState& b);
  void ApplySettings(BodyState& b);
  void UpdateActivation(BodyState& b);
  // A kinematic body that detects no collisions forms no pair: it waits out of the broadphase.
  void ParkIfQuiet(BodyState& b);
  void ResolveTopology();
  void RefreshLayers();
  void PollBodies();
  void PollStandalone();

  World& world_;
  DynamicsWorld& dynamics_;
  const Vec3& gravity_;
  std::vector<std::unique_ptr<ColliderState>> colliders_;
  std::vector<std::unique_ptr<BodyState>> bodies_;
  std::vector<WheelCollider*> wheels_;
  bool topologyDirty_ = true;
  bool collidersDirty_ = true;  // not only wheels came or went
  uint64_t resolvedStructure_ = ~uint64_t{0};  // the world's structure at the last collider pass
  uint64_t nextSerial_ = 0;
  std::array<LayerMask, Layers::kCount> matrix_{};
  // What a kinematic body could touch, as boxes grown by how far it may go in a step.
  struct Reach {
    btVector3 lo, hi;
    const BodyState* body;  // the body a trigger rides on (its own body never pairs with it)
  };
  std::vector<Reach> reaches_;
};

}  // namespace kerb
