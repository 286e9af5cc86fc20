// The Bullet side of a physics world: the dynamics world and its parts, the components kept in
// line with it, and the contact events of the current step. Only the physics module's sources
// include this (and Bullet).
#pragma once

#include "engine/physics/ContactEvents.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/PhysicsSync.h"

namespace kerb {

struct PhysicsWorld::Impl {
  World& world;
  PhysicsWorld& owner;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
  // After the dynamics world: its objects leave the world before the world goes.
  PhysicsSync sync;
  ContactEvents contacts;
  bool unloading = false;

  Impl(World& w, PhysicsWorld& o);

  static void PreTick(btDynamicsWorld* dw, btScalar h);
  // Forces, drag and wheels for one internal step.
  void BeforeSubstep(float h);
};

}  // namespace kerb
