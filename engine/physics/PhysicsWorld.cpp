// The physics world: the fixed step with internal substeps (forces, wheels, kinematic
// targets, poses written back, then contact and trigger reports) and the "physics" scene section.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsWorldImpl.h"

namespace kerb {

namespace {

// Averages the two materials instead of Bullet's product, so a 0.6 surface on a 0.6 tyre
// stays 0.6.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                      const btCollisionObjectWrapper* b, int, int) {
  // Bullet calls this only for pairs in which an object carries the custom material callback flag.
  // It runs after Bullet has filled in its own combined values, so these assignments replace them:
  // 0.6 against 1.0 gives 0.8.
  const btCollisionObject* oa = a->getCollisionObject();
  const btCollisionObject* ob = b->getCollisionObject();
  cp.m_combinedFriction = 0.5f * (oa->getFriction() + ob->getFriction());
  cp.m_combinedRestitution = 0.5f * (oa->getRestitution() + ob->getRestitution());
  return true;
}

// {"gravity": [0, -9.81, 0], "substeps": 2}: both optional; what is left out keeps its default
// (every scene load starts the physics afresh).
struct PhysicsSection {
  std::optional<Vec3> gravity;
  std::optional<int> substeps;
};

// Checks the whole section first and returns the change as a function, so a bad key or value fails
// before the world is touched.
Result<SceneSectionApply> ParsePhysicsSection(World&, const Json& j, LoadContext&) {
  if (!j.is_object()) return Fail("expected an object like {\"gravity\": [0, -9.81, 0]}");
  PhysicsSection section;
  for (auto& [key, value] : j.items()) {
    if (key == "gravity") {
      Vec3 g;
      // Writes through &g.x, which relies on Vec3 keeping x, y and z next to each other.
      Result<void> r = LoadFloats(value, &g.x, 3, 3, "[x, y, z]");
      if (!r) return Fail("gravity: " + r.error(), "", "gravity");
      section.gravity = g;
    } else if (key == "substeps") {
      // The same limits as SetSubsteps, but a scene with 20 is an error here, while
      // SetSubsteps(20) settles for 16.
      if (!IntegerWithin(value, 1, 16)) return Fail("substeps: expected an integer from 1 to 16", "", "substeps");
      section.substeps = value.get<int>();
    } else {
      return Fail("unknown key '" + key + "' (one of: gravity, substeps)", "", key);
    }
  }
  // The section is captured by value because the function runs after this one has returned.
  return SceneSectionApply([section](World& world) {
    PhysicsWorld& pw = world.Module<PhysicsWorld>();
    if (section.gravity) pw.SetGravity(*section.gravity);
    if (section.substeps) pw.SetSubsteps(*section.substeps);
  });
}

void RegisterPhysicsSection() { RegisterSceneSection("physics", ParsePhysicsSection); }
// The registration is a side effect of initialising this constant; the comma expression then
// yields true.
[[maybe_unused]] const bool kSectionRegistered = (RegisterPhysicsSection(), true);

}  // namespace

// Bullet asks this when it is about to add an overlapping pair to its cache; a refused pair gets
// no contact points and so no reports. Objects without proxy info are refused, as are two
// colliders of one body and two triggers.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
  ProxyInfo* a = ProxyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
  ProxyInfo* b = ProxyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
  if (!a || !b) return false;
  if (a->body && a->body == b->body) return false;
  if (a->trigger && b->trigger) return false;
  if (!layers->Collides(a->layer, b->layer)) return false;
  // A body with collision detection off touches nothing, triggers included.
  if ((a->body && !a->body->detect) || (b->body && !b->body->detect)) return false;
  // A trigger needs a body on at least one side, and a kinematic one will do. A solid pair needs a
  // dynamic body, so kinematic against static produces no contact.
  if (a->trigger || b->trigger) return a->body || b->body;
  bool aDynamic = a->body && a->body->Dynamic();
  bool bDynamic = b->body && b->body->Dynamic();
  return aDynamic || bDynamic;
}

PhysicsWorld::Impl::Impl(World& w, PhysicsWorld& o) : world(w), owner(o), sync(w, dynamics, o.gravity_) {
  filter.layers = &world.layers();
  ConfigureDynamics();
  // This callback is a global of Bullet's, shared by every world in the process; each world sets
  // the same function.
  gContactAddedCallback = &CombineMaterials;
}

// Runs for the first Bullet world and again after each StartAfresh, since these settings live in
// the objects that are rebuilt there.
void PhysicsWorld::Impl::ConfigureDynamics() {
  dynamics.getPairCache()->setOverlapFilterCallback(&filter);
  // Bullet then refreshes the bounds of active objects only during a step, so an inactive object
  // that is moved needs its bounds updated separately.
  dynamics.setForceUpdateAllAabbs(false);
  // The final true asks for the call before the tick rather than after it. The this pointer
  // becomes the world's user info, which PreTick casts back.
  dynamics.setInternalTickCallback(&Impl::PreTick, this, true);
  // Push penetrating bodies apart by position only: the velocity-based correction Bullet
  // uses for shallow penetration makes a dropped box hop off the ground.
  dynamics.getSolverInfo().m_splitImpulsePenetrationThreshold = 1e30f;
}

// Made anew in the same places, so the references the sync and the queries hold stay good.
void PhysicsWorld::Impl::StartAfresh() {
  // The objects must leave before their world is destroyed. The parts then go in reverse order of
  // construction, because the later ones hold pointers to the earlier ones, and are built again in
  // the order in which Impl declares them.
  sync.ReleaseFromBullet();
  std::destroy_at(&dynamics);
  std::destroy_at(&solver);
  std::destroy_at(&broadphase);
  std::destroy_at(&dispatcher);
  std::destroy_at(&config);
  std::construct_at(&config);
  std::construct_at(&dispatcher, &config);
  std::construct_at(&broadphase);
  std::construct_at(&solver);
  std::construct_at(&dynamics, &dispatcher, &broadphase, &solver, &config);
  ConfigureDynamics();
  // A new Bullet world starts with a default gravity of its own, so ours is set before the bodies
  // return.
  dynamics.setGravity(ToBt(owner.gravity_));
  sync.RestoreRegistrationOrder();
}

void PhysicsWorld::Impl::PreTick(btDynamicsWorld* dw, btScalar h) {
  auto* self = static_cast<Impl*>(dw->getWorldUserInfo());
  self->BeforeSubstep(h);
}

// Runs once per substep, from inside stepSimulation and before Bullet integrates. Wheels come last
// so that they work on velocities that already include forces and drag.
void PhysicsWorld::Impl::BeforeSubstep(float h) {
  float g = owner.gravity_.Length();
  for (auto& bp : sync.bodies()) {
    BodyState& b = *bp;
    if (!b.inWorld) continue;
    btRigidBody& body = *b.body;
    // Recorded before this substep's forces, drag and wheels change them, and for kinematic bodies
    // too.
    b.preVelocity = body.getLinearVelocity();
    b.preAngular = body.getAngularVelocity();
    if (b.kinematic) continue;
    // The stored force stays the same through all substeps and is cleared at the end of FixedStep,
    // so the total is force times dt: 100 N over 0.02 s in 4 substeps is 4 * 0.5 = 2 N s.
    if (!b.force.fuzzyZero()) body.applyCentralImpulse(b.force * h);
    if (!b.torque.fuzzyZero()) body.applyTorqueImpulse(b.torque * h);
    RigidBody& rb = *b.owner;
    // Dividing, rather than subtracting a share, slows the body without ever reversing it, however
    // large the drag. With drag 1 and h 0.005, 10 m/s becomes about 9.95.
    if (rb.drag > 0) body.setLinearVelocity(body.getLinearVelocity() / (1.0f + rb.drag * h));
    if (rb.angularDrag > 0) body.setAngularVelocity(body.getAngularVelocity() / (1.0f + rb.angularDrag * h));
    if (!b.wheels.empty() && body.getActivationState() != ISLAND_SLEEPING)
      WheelSimulation::Step(dynamics, b, h, b.gravity ? g : 0.0f, world.layers().CollisionMask(b.proxy.layer));
  }
}

// impl_ is declared before gravity_, so gravity_ gets its default only after Impl has been built.
// That is why Bullet receives the gravity in the body and not in Impl's constructor.
PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(world, *this)) {
  impl_->dynamics.setGravity(ToBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(Vec3 g) {
  gravity_ = g;
  impl_->dynamics.setGravity(ToBt(g));
  // Bullet's own setGravity passes over sleeping bodies, so each body is updated here and woken;
  // otherwise a resting one would not react to the change.
  for (auto& b : impl_->sync.bodies())
    if (b->body) {
      impl_->sync.ApplyGravity(*b);
      b->body->activate(true);
    }
}

// FixedStep divides by this count, so it must not reach zero.
void PhysicsWorld::SetSubsteps(int n) { substeps_ = std::clamp(n, 1, 16); }

// Passes over bodies that are disabled or being destroyed, so OwningBody goes on to the parents in
// that case.
RigidBody* BodyOnObject(const GameObject& object) {
  for (auto& c : object.components())
    if (auto* rb = ComponentCast<RigidBody>(c.get()))
      if (rb->isActiveAndEnabled() && !rb->destroying()) return rb;
  return nullptr;
}

RigidBody* PhysicsWorld::OwningBody(const GameObject& object) {
  for (const Transform* t = &object.transform(); t; t = t->parent())
    if (RigidBody* rb = BodyOnObject(t->gameObject())) return rb;
  return nullptr;
}

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->sync.bodies().size()); }
int PhysicsWorld::colliderCount() const { return impl_->sync.colliderCount(); }
int PhysicsWorld::parkedBodyCount() const { return impl_->dynamics.parkedCount(); }

void PhysicsWorld::AddCollider(Collider& c) { impl_->sync.AddCollider(c); }

void PhysicsWorld::RemoveCollider(Collider& c) {
  if (!c.state_) return;
  impl_->sync.RemoveCollider(c);
  impl_->contacts.Forget(c, !impl_->unloading);
}

void PhysicsWorld::AddBody(RigidBody& b) { impl_->sync.AddBody(b); }
void PhysicsWorld::RemoveBody(RigidBody& b) { impl_->sync.RemoveBody(b); }
void PhysicsWorld::AddWheel(WheelCollider& w) { impl_->sync.AddWheel(w); }
void PhysicsWorld::RemoveWheel(WheelCollider& w) { impl_->sync.RemoveWheel(w); }

void PhysicsWorld::SyncTopology() { impl_->sync.SyncTopology(); }

void PhysicsWorld::RebuildNow(RigidBody& b) {
  if (b.state_) impl_->sync.RebuildBody(*b.state_);
}

void PhysicsWorld::SceneUnloading() {
  // Only the fields are reset here. StartAfresh, called from SceneLoaded, hands whatever gravity_
  // holds by then to the new Bullet world.
  impl_->unloading = true;
  // The coming scene's "physics" section, else what a new world has.
  gravity_ = kDefaultGravity;
  substeps_ = kDefaultSubsteps;
}

void PhysicsWorld::SceneLoaded() {
  impl_->unloading = false;
  impl_->StartAfresh();
}

// Runs in a fixed order: bring Bullet in line with the components, note poses and kinematic
// targets, run the substeps, write dynamic poses back, then send the contact reports. A dt of zero
// or less does nothing beyond clearing the unloading flag.
void PhysicsWorld::FixedStep(float dt) {
  Impl& m = *impl_;
  m.unloading = false;
  if (dt <= 0) return;
  SyncTopology();
  m.sync.PollComponents();
  SyncTopology();  // trigger switches found while polling

  // Kinematic targets, wheel mounts and the pose before the step.
  for (auto& bp : m.sync.bodies()) {
    BodyState& b = *bp;
    if (!b.inWorld) continue;
    const Transform& t = b.owner->transform();
    // GetInterpolatedPose blends from this pose.
    b.owner->previousPosition_ = t.position();
    b.owner->previousRotation_ = t.rotation();
    if (b.kinematic) {
      b.kinematicFrom = b.body->getWorldTransform();
      // Bullet places a body's origin at its centre of mass, so the target is the object's pose
      // shifted by com: an unrotated object at y = 2 with com y = -0.5 gives a body at y = 1.5.
      b.kinematicTo = Pose(t.position(), t.rotation()) * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
    }
    for (WheelCollider* w : b.wheels) WheelSimulation::UpdateMount(*w, t);
    if (!b.wheels.empty()) WheelSimulation::UpdateSprungMasses(b);
  }
  m.sync.ParkDistantBodies(dt);

  const int n = substeps_;
  const float h = dt / n;
  for (int i = 0; i < n; ++i) {
    // The fraction of the move completed by the end of this substep. With 4 substeps it is 0.25,
    // 0.5, 0.75 and 1, so kinematic bodies reach their targets in the last one.
    float f = static_cast<float>(i + 1) / n;
    for (auto& bp : m.sync.bodies()) {
      BodyState& b = *bp;
      if (!b.inWorld || !b.kinematic) continue;
      btTransform pose;
      pose.setOrigin(b.kinematicFrom.getOrigin().lerp(b.kinematicTo.getOrigin(), f));
      pose.setRotation(b.kinematicFrom.getRotation().slerp(b.kinematicTo.getRotation(), f));
      b.body->setWorldTransform(pose);
    }
    // Triggers are moved after the kinematic poses are set and before the step, so that they are
    // tested where their body is now.
    for (auto& bp : m.sync.bodies())
      if (bp->inWorld)
        for (ColliderState* c : bp->triggers)
          if (c->inWorld) m.sync.MoveStandalone(*c, bp->ObjectPose() * c->relative);
    // With a maximum of 0 substeps, Bullet takes one step of exactly h and neither accumulates
    // time nor interpolates.
    m.dynamics.stepSimulation(h, 0, h);
    // Scanned after every substep, so a contact that lasts for just one of them is still seen.
    m.contacts.Scan(m.dispatcher);
  }

  // Kinematic bodies' wheels follow them (they were moved to their objects' poses above).
  for (auto& bp : m.sync.bodies()) {
    BodyState& b = *bp;
    if (b.inWorld && b.kinematic && !b.wheels.empty())
      WheelSimulation::FollowKinematic(m.dynamics, b, dt, world_.layers().CollisionMask(b.proxy.layer));
  }

  // Write dynamic bodies back to their objects.
  for (auto& bp : m.sync.bodies()) {
    BodyState& b = *bp;
    // Cleared before the checks below, so bodies that are kinematic or out of the world do not
    // carry forces into a later step.
    b.force.setZero();
    b.torque.setZero();
    if (!b.inWorld || b.kinematic) continue;
    btTransform pose = b.ObjectPose();
    Transform& t = b.owner->transform();
    t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    // Taken after the write above, so the stored version already includes it.
    b.chain = ChainVersion(t);
    // Children of the body moved with it: their relative chains are unchanged.
  }

  // Comes last, so that the reports go out when the objects already have their new poses.
  m.contacts.Dispatch(m.dispatcher);
}

KERB_REGISTER_MODULE(PhysicsWorld, ModuleRank::kPhysics)

}  // namespace kerb
