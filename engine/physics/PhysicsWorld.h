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

  Vec3 gravity() const { return gravity_; }
  void SetGravity(Vec3 g);
  // Internal steps per fixed step (1 to 16). More steps settle stiffer springs and faster
  // impacts at a proportional cost.
  int substeps() const { return substeps_; }
  void SetSubsteps(int n);

  // ----- queries (against the colliders as of the last physics step; new ones included) -----
  // Nearest hit along the ray; `direction` need not be normalised.
  bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfiniteDistance,
               LayerMask mask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
  bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfiniteDistance,
               LayerMask mask = kDefaultRaycastLayers, QueryTriggers triggers = QueryTriggers::Collide);
  // Every collider the ray passes, nearest first, each once (its nearest hit).
  std::vector<RaycastHit> RaycastAll(Vec3 origin, Vec3 direction, float maxDistance = kInfiniteDistance,
                                     LayerMask mask = kDefaultRaycastLayers,
                                     QueryTriggers triggers = QueryTriggers::Collide);
  // A sphere swept along the ray; the first collider it touches. Colliders the sphere
  // already overlaps at the start are not reported, nor any collider of `ignoreBody` (a
  // vehicle looking out from inside itself).
  bool SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit,
                  float maxDistance = kInfiniteDistance, LayerMask mask = kDefaultRaycastLayers,
                  QueryTriggers triggers = QueryTriggers::Collide, const RigidBody* ignoreBody = nullptr);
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

  struct Impl;

 private:
  World& world_;
  std::unique_ptr<Impl> impl_;
  Vec3 gravity_{0, -9.81f, 0};
  int substeps_ = 4;
};

}  // namespace kerb
