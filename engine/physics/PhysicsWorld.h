// The physics service of a world: Bullet's dynamics world holding the registered colliders,
// bodies and wheels; the fixed step with its contact and trigger reports; scene queries.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/PhysicsTypes.h"

namespace kerb {

class Collider;
class RigidBody;
class WheelCollider;
struct BodyState;

class PhysicsWorld : public WorldModule {
 public:
  explicit PhysicsWorld(World& world);
  ~PhysicsWorld() override;

  // What a new world has; every scene load starts from these unless its "physics" section says.
  static constexpr Vec3 kDefaultGravity{0, -9.81f, 0};
  static constexpr int kDefaultSubsteps = 4;

  Vec3 gravity() const { return gravity_; }
  void SetGravity(Vec3 g);
  // Internal steps per fixed step (1 to 16). More steps settle stiffer springs and faster
  // impacts at a proportional cost.
  int substeps() const { return substeps_; }
  void SetSubsteps(int n);

  // ----- queries (against the colliders as of the last physics step; new ones included) -----
  // Nearest hit along the ray; `direction` need not be normalised.
  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, const CastOptions& options = {});
  bool Raycast(Vec3 origin, Vec3 direction, const CastOptions& options = {});
  // Every collider the ray passes, nearest first, each once (its nearest hit).
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, const CastOptions& options = {});
  // A sphere swept along the ray; the first collider it touches. Colliders the sphere
  // already overlaps at the start are not reported.
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, const CastOptions& options = {});
  // Colliders touching the sphere.
  std::vector<Collider*> OverlapSphere(Vec3 center, float radius, LayerMask mask = kAllLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide);

  // ----- the frame -----
  void FixedStep(float dt) override;
  void SceneUnloading() override;
  void SceneLoaded() override;

  // ----- for the physics components -----
  void AddCollider(Collider& c);
  void RemoveCollider(Collider& c);
  void AddBody(RigidBody& b);
  void RemoveBody(RigidBody& b);
  void AddWheel(WheelCollider& w);
  void RemoveWheel(WheelCollider& w);
  // Brings Bullet's objects in line with the registered components (new, removed or moved
  // between bodies); cheap when nothing changed.
  void SyncTopology();
  // Rebuilds the body's shape and mass at once (after its centre of mass changed).
  void RebuildNow(RigidBody& b);
  // The nearest enabled body on the object or its parents.
  static RigidBody* OwningBody(const GameObject& object);
  // Counts for tests and reports.
  int bodyCount() const;
  int colliderCount() const;
  // Kinematic bodies that detect no collisions wait out of the broadphase (queries still see them).
  int parkedBodyCount() const;

  struct Impl;

 private:
  World& world_;
  std::unique_ptr<Impl> impl_;
  Vec3 gravity_ = kDefaultGravity;
  int substeps_ = kDefaultSubsteps;
};

}  // namespace kerb
