// Bullet's dynamics world with a quiet place for kinematic bodies that can form no contact pair:
// out of the broadphase, in a small tree of their own that the scene queries still read.
// Only the physics module's sources include this (and Bullet).
#pragma once

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <unordered_map>
#include <vector>

namespace kerb {

class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
  ~DynamicsWorld() override;
  DynamicsWorld(const DynamicsWorld&) = delete;
  DynamicsWorld& operator=(const DynamicsWorld&) = delete;

  // A parked body stays in the world (stepped, its kinematic velocity kept, in the same place
  // of Bullet's lists, so islands and the solver see the same order) but has no broadphase
  // proxy: moving it searches nothing for pairs. Rays, sweeps and contact tests still find it.
  // Only for a body the pair filter lets touch nothing, or one far from all it could touch.
  void Park(btCollisionObject& object);
  // Back in the broadphase with its box, filter and number as before; its pairs are found at once.
  void Unpark(btCollisionObject& object);
  bool IsParked(const btCollisionObject& object) const { return byObject_.count(&object) != 0; }
  int parkedCount() const { return static_cast<int>(parked_.size()); }

  // Bullet's, but a kinematic object whose pose has not changed since its last box keeps its
  // box (the broadphase would otherwise take it as moved), and parked bodies update their own
  // tree instead.
  void updateAabbs() override;
  // Every ray, the world's own and the wheels', reads the parked bodies too.
  void rayTest(const btVector3& from, const btVector3& to, RayResultCallback& callback) const override;
  // convexSweepTest and contactTest with the parked bodies (Bullet's are not virtual).
  void SweepTest(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                 ConvexResultCallback& callback, btScalar allowedPenetration) const;
  void ContactTest(btCollisionObject* probe, ContactResultCallback& callback);

  // updateSingleAabb, skipped as in updateAabbs for a kinematic object that has not moved.
  void UpdateBox(btCollisionObject& object);

  // Bullet's, but a kinematic body that stood still through its last save and still does is
  // not saved again: that would give it the same (still) velocities it has.
  void saveKinematicState(btScalar timeStep) override;

  void removeCollisionObject(btCollisionObject* object) override;
  void removeRigidBody(btRigidBody* body) override;

  // A parked body: its leaf's data.
  struct Parked {
    btCollisionObject* object = nullptr;
    btDbvtNode* leaf = nullptr;
    size_t index = 0;
    // What the query callbacks' filters read (the object, its filter group and mask); never
    // handed to a broadphase.
    btBroadphaseProxy proxy;
    btTransform pose;  // the pose the leaf was made for
  };
 private:
  // The pose a kinematic object's box was last made for, by its place in the world's list.
  // Good only for the proxy it was made for (a proxy made again, by a re-add or an unpark,
  // starts from a box without Bullet's contact margin).
  struct Made {
    const btCollisionObject* object = nullptr;
    int proxyId = -1;
    btTransform pose;
  };
  bool Unmoved(const btCollisionObject& object) const;
  void Remember(const btCollisionObject& object);
  void Forget(btCollisionObject* object);
  static btDbvtVolume BoxOf(const btCollisionObject& object);

  std::vector<Made> made_;
  // A kinematic body's last save made while it stood still, by its place in the world's list.
  struct StillSave {
    const btCollisionObject* object = nullptr;
    btTransform pose;
    btScalar timeStep = 0;
    btVector3 linear, angular;  // what the save gave
  };
  std::vector<StillSave> stillSaves_;

  btDbvt tree_;
  std::vector<std::unique_ptr<Parked>> parked_;  // in parking order: the tree's history is a run's own
  std::unordered_map<const btCollisionObject*, Parked*> byObject_;  // for lookups only
};

}  // namespace kerb
