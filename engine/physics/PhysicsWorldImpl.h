// The Bullet side of a physics world: the dynamics world and its parts, the components kept in
// line with it, and the contact events of the current step. Only the physics module's sources
// include this (and Bullet).
#pragma once

#include "engine/physics/ContactEvents.h"
#include "engine/physics/DynamicsWorld.h"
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
  DynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;
  // After the dynamics world: its objects leave the world before the world goes.
  PhysicsSync sync;
  ContactEvents contacts;
  bool unloading = false;

  Impl(World& w, PhysicsWorld& o);
  // Our settings on a new Bullet world.
  void ConfigureDynamics();
  // Bullet keeps a history: the broadphase's trees, stages and clean-up cursor, the pair cache,
  // the dispatcher's manifolds, the solver's seed, and our lists reordered by every removal. A
  // scene run after other scenes would then step differently from the same scene in a new world,
  // and a run recorded in the game after the menu and the garage would not replay. So after each
  // load the Bullet world is made anew, and what remains (the new scene's objects, and objects
  // kept across the load) goes back in in the order it registered, as in a new world.
  void StartAfresh();

  static void PreTick(btDynamicsWorld* dw, btScalar h);
  // Forces, drag and wheels for one internal step.
  void BeforeSubstep(float h);
};

}  // namespace kerb
