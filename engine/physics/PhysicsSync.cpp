// Keeping Bullet's objects in line with the physics components, before each step and on demand.
#include "engine/physics/PhysicsSync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/physics/PhysicsShapes.h"

namespace kerb {

namespace {

// Scene values out of range behave as their nearest sound value: friction below 0 (or not a
// number) as 0, bounciness outside 0..1 clamped into it.
float SafeFriction(float f) { return f > 0 && std::isfinite(f) ? f : 0.0f; }
float SafeBounciness(float b) { return b > 0 ? std::min(b, 1.0f) : 0.0f; }
// Bit for bit, so that a material holding NaN is not seen as changed on every step.
bool SameMaterial(const PhysicsMaterial& a, const PhysicsMaterial& b) {
  return std::memcmp(&a.friction, &b.friction, sizeof(float)) == 0 &&
         std::memcmp(&a.bounciness, &b.bounciness, sizeof(float)) == 0;
}

}  // namespace

unsigned ChainVersion(const Transform& t, const Transform* stop) {
  unsigned v = 0;
  for (const Transform* p = &t; p && p != stop; p = p->parent()) v += p->version() + 1;
  return v;
}

PhysicsSync::PhysicsSync(World& world, DynamicsWorld& dynamics, const Vec3& gravity)
    : world_(world), dynamics_(dynamics), gravity_(gravity) {
  for (int i = 0; i < Layers::kCount; ++i) matrix_[i] = world.layers().CollisionMask(i);
}

PhysicsSync::~PhysicsSync() {
  for (auto& b : bodies_) RemoveBodyObject(*b);
  for (auto& c : colliders_) RemoveStandalone(*c);
  for (auto& b : bodies_) b->owner->state_ = nullptr;
  for (auto& c : colliders_) c->owner->state_ = nullptr;
  for (WheelCollider* w : wheels_) w->body_ = nullptr;
}

void PhysicsSync::ReleaseFromBullet() {
  for (auto& b : bodies_) RemoveBodyObject(*b);
  for (auto& c : colliders_) RemoveStandalone(*c);
}

// The lists are swap-removed, so every earlier scene reorders the coming scene's objects, and
// Bullet would receive them in a different order than in a new world.
void PhysicsSync::RestoreRegistrationOrder() {
  auto bySerial = [](const auto& x, const auto& y) { return x->serial < y->serial; };
  std::sort(colliders_.begin(), colliders_.end(), bySerial);
  std::sort(bodies_.begin(), bodies_.end(), bySerial);
  for (size_t i = 0; i < colliders_.size(); ++i) {
    ColliderState& c = *colliders_[i];
    c.index = i;
    // Assigned again at the next sync, as a new collider is.
    c.mode = ColliderState::Mode::Unassigned;
    c.body = nullptr;
    c.childIndex = -1;
  }
  for (size_t i = 0; i < bodies_.size(); ++i) {
    // Rebuilt at the next sync; a kept body keeps its speed and sleep.
    bodies_[i]->index = i;
    bodies_[i]->children.clear();
    bodies_[i]->triggers.clear();
    bodies_[i]->needsRebuild = true;
  }
  for (WheelCollider* w : wheels_) w->body_ = nullptr;
  topologyDirty_ = collidersDirty_ = true;
}

void PhysicsSync::AddCollider(Collider& c) {
  if (c.state_) return;
  auto s = std::make_unique<ColliderState>();
  s->owner = &c;
  s->index = colliders_.size();
  s->serial = nextSerial_++;
  c.state_ = s.get();
  colliders_.push_back(std::move(s));
  topologyDirty_ = collidersDirty_ = true;
}

void PhysicsSync::RemoveCollider(Collider& c) {
  ColliderState* s = c.state_;
  if (!s) return;
  RemoveStandalone(*s);
  BodyState* body = s->body;
  c.state_ = nullptr;
  size_t i = s->index;
  std::unique_ptr<ColliderState> keep = std::move(colliders_[i]);
  if (i + 1 != colliders_.size()) {
    colliders_[i] = std::move(colliders_.back());
    colliders_[i]->index = i;
  }
  colliders_.pop_back();
  if (body) {
    for (auto* v : {&body->children, &body->triggers}) v->erase(std::remove(v->begin(), v->end(), s), v->end());
    // The compound holds this collider's shape: rebuild it before the shape goes.
    if (body->inWorld)
      RebuildBody(*body);
    else
      body->needsRebuild = true;
  }
}

void PhysicsSync::AddBody(RigidBody& b) {
  if (b.state_) return;
  auto s = std::make_unique<BodyState>();
  s->owner = &b;
  s->index = bodies_.size();
  s->serial = nextSerial_++;
  b.state_ = s.get();
  bodies_.push_back(std::move(s));
  topologyDirty_ = collidersDirty_ = true;
}

void PhysicsSync::RemoveBody(RigidBody& b) {
  BodyState* s = b.state_;
  if (!s) return;
  if (s->body) {
    b.pendingVelocity_ = FromBt(s->body->getLinearVelocity());
    b.pendingAngularVelocity_ = FromBt(s->body->getAngularVelocity());
  }
  RemoveBodyObject(*s);
  // Its colliders become static (or join a body further up) at the next sync; take them out
  // of the world now so no contact names a body that is gone.
  for (auto& c : colliders_)
    if (c->body == s) {
      RemoveStandalone(*c);
      c->body = nullptr;
      c->mode = ColliderState::Mode::Unassigned;
    }
  for (WheelCollider* w : s->wheels) w->body_ = nullptr;
  b.state_ = nullptr;
  size_t i = s->index;
  std::unique_ptr<BodyState> keep = std::move(bodies_[i]);
  if (i + 1 != bodies_.size()) {
    bodies_[i] = std::move(bodies_.back());
    bodies_[i]->index = i;
  }
  bodies_.pop_back();
  topologyDirty_ = collidersDirty_ = true;
}

void PhysicsSync::AddWheel(WheelCollider& w) {
  if (std::find(wheels_.begin(), wheels_.end(), &w) != wheels_.end()) return;
  wheels_.push_back(&w);
  topologyDirty_ = true;
}

void PhysicsSync::RemoveWheel(WheelCollider& w) {
  auto& ws = wheels_;
  ws.erase(std::remove(ws.begin(), ws.end(), &w), ws.end());
  if (w.body_) {
    auto& bw = w.body_->wheels;
    bw.erase(std::remove(bw.begin(), bw.end(), &w), bw.end());
  }
  w.body_ = nullptr;
  w.grounded_ = false;
  topologyDirty_ = true;
}

void PhysicsSync::PollComponents() {
  RefreshLayers();
  PollBodies();
  PollStandalone();
}

void PhysicsSync::AddStandalone(ColliderState& s) {
  bool trig = s.mode == ColliderState::Mode::Trigger;
  PhysicsShapes::Build(s, !trig);
  s.object = std::make_unique<btCollisionObject>();
  s.object->setCollisionShape(s.shape.get());
  s.proxy = {s.owner, s.body, trig, s.owner->gameObject().layer()};
  s.object->setUserPointer(&s.proxy);
  int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  flags |= trig ? (btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT)
                : btCollisionObject::CF_STATIC_OBJECT;
  s.object->setCollisionFlags(flags);
  s.material = s.owner->material;
  s.object->setFriction(SafeFriction(s.material.friction));
  s.object->setRestitution(SafeBounciness(s.material.bounciness));
  s.builtTrigger = s.owner->isTrigger;
  if (s.body) {
    s.relative = PhysicsShapes::RelativeToBody(s, *s.body);
    s.object->setWorldTransform(s.body->inWorld ? s.body->ObjectPose() * s.relative : PhysicsShapes::WorldPose(s));
  } else {
    s.object->setWorldTransform(PhysicsShapes::WorldPose(s));
  }
  s.chain = ChainVersion(s.owner->transform(), s.body ? &s.body->owner->transform() : nullptr);
  dynamics_.addCollisionObject(s.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  SetStandaloneActivation(s);
  s.inWorld = true;
}

// Static colliders sleep (their boxes are refreshed by hand when they move); triggers riding
// on a body stay awake so that their overlaps are recomputed every step.
void PhysicsSync::SetStandaloneActivation(ColliderState& s) {
  s.object->forceActivationState(s.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
}

void PhysicsSync::RemoveStandalone(ColliderState& s) {
  if (s.inWorld && s.object) dynamics_.removeCollisionObject(s.object.get());
  s.inWorld = false;
  s.object.reset();
}

void PhysicsSync::MoveStandalone(ColliderState& s, const btTransform& pose) {
  s.object->setWorldTransform(pose);
  dynamics_.UpdateBox(*s.object);
  // Manifolds of a moved static object would otherwise stay from its old place while the
  // other object sleeps.
  if (!s.body && s.object->getBroadphaseHandle())
    dynamics_.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(s.object->getBroadphaseHandle(),
                                                                         dynamics_.getDispatcher());
}

void PhysicsSync::RemoveBodyObject(BodyState& b) {
  if (b.inWorld && b.body) dynamics_.removeRigidBody(b.body.get());
  b.inWorld = false;
}

void PhysicsSync::ApplySettings(BodyState& b) {
  RigidBody& rb = *b.owner;
  btRigidBody& body = *b.body;
  b.gravity = rb.useGravity;
  b.constraints = rb.constraints;
  auto freeze = [&](RigidbodyConstraints f) { return HasFlag(rb.constraints, f) ? 0.0f : 1.0f; };
  body.setLinearFactor({freeze(RigidbodyConstraints::FreezePositionX), freeze(RigidbodyConstraints::FreezePositionY),
                        freeze(RigidbodyConstraints::FreezePositionZ)});
  body.setAngularFactor({freeze(RigidbodyConstraints::FreezeRotationX), freeze(RigidbodyConstraints::FreezeRotationY),
                         freeze(RigidbodyConstraints::FreezeRotationZ)});
  ApplyGravity(b);
  b.continuous = rb.collisionDetectionMode == CollisionDetectionMode::Continuous;
  if (b.continuous) {
    btVector3 lo, hi;
    body.getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 ext = (hi - lo) * 0.5f;
    float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
    body.setCcdMotionThreshold(smallest * 0.5f);
    body.setCcdSweptSphereRadius(smallest * 0.8f);
  } else {
    body.setCcdMotionThreshold(0);
    body.setCcdSweptSphereRadius(0);
  }
}

void PhysicsSync::ApplyGravity(BodyState& b) {
  btVector3 g = b.gravity && !b.kinematic ? ToBt(gravity_) : btVector3(0, 0, 0);
  b.body->setGravity(g);
  b.gravityApplied = g;
}

void PhysicsSync::UpdateActivation(BodyState& b) {
  if (b.kinematic || !b.wheels.empty()) {
    // Slowly rolling vehicles must never freeze.
    if (b.body->getActivationState() != ISLAND_SLEEPING) b.body->forceActivationState(DISABLE_DEACTIVATION);
  } else if (b.body->getActivationState() == DISABLE_DEACTIVATION) {
    b.body->forceActivationState(ACTIVE_TAG);
  }
}

void PhysicsSync::ParkIfQuiet(BodyState& b) {
  // The pair filter lets such a body touch nothing (its triggers included), so the broadphase
  // would search the level's colliders for it on every move and keep nothing it found.
  if (b.kinematic && !b.detect) dynamics_.Park(*b.body);
}

namespace {

// Slack beyond what a step's motion explains: a knock's sudden speed, a pair Bullet keeps a
// little longer than the boxes touch (its leaves are a few centimetres wider than the boxes).
constexpr float kSlack = 2.0f;

// The box round everything a body may sweep from pose `a` to pose `b` (its shape turns inside
// its bounding sphere), grown by `grow`.
void SweptBox(const btCollisionShape& shape, const btTransform& a, const btTransform& b, float grow, btVector3& lo,
              btVector3& hi) {
  btVector3 centre;
  btScalar radius;
  shape.getBoundingSphere(centre, radius);
  const btVector3 ca = a * centre, cb = b * centre;
  const btVector3 r(radius + grow, radius + grow, radius + grow);
  lo = ca;
  lo.setMin(cb);
  hi = ca;
  hi.setMax(cb);
  lo -= r;
  hi += r;
}

bool Overlap(const btVector3& alo, const btVector3& ahi, const btVector3& blo, const btVector3& bhi) {
  return alo.x() <= bhi.x() && blo.x() <= ahi.x() && alo.y() <= bhi.y() && blo.y() <= ahi.y() && alo.z() <= bhi.z() &&
         blo.z() <= ahi.z();
}

}  // namespace

void PhysicsSync::ParkDistantBodies(float dt) {
  reaches_.clear();
  for (auto& bp : bodies_) {
    const BodyState& b = *bp;
    if (!b.inWorld || b.kinematic || !b.detect) continue;
    const btRigidBody& body = *b.body;
    const float go = body.getLinearVelocity().length() * dt * 1.5f + kSlack;
    Reach r{{}, {}, &b};
    SweptBox(*body.getCollisionShape(), body.getWorldTransform(), body.getWorldTransform(), go, r.lo, r.hi);
    reaches_.push_back(r);
  }
  for (auto& cp : colliders_) {
    const ColliderState& c = *cp;
    if (!c.inWorld || c.mode != ColliderState::Mode::Trigger || !c.object) continue;
    // A trigger on a body goes where the body goes in the step.
    float go = kSlack;
    btTransform to = c.object->getWorldTransform();
    if (const BodyState* on = c.body; on && on->inWorld) {
      if (on->kinematic)
        to = on->kinematicTo * btTransform(btQuaternion::getIdentity(), ToBt(-on->com)) * c.relative;
      else
        go += on->body->getLinearVelocity().length() * dt * 1.5f;
    }
    Reach r{{}, {}, c.body};
    SweptBox(*c.object->getCollisionShape(), c.object->getWorldTransform(), to, go, r.lo, r.hi);
    reaches_.push_back(r);
  }
  for (auto& bp : bodies_) {
    BodyState& b = *bp;
    if (!b.inWorld || !b.kinematic || !b.detect) continue;
    btVector3 lo, hi;
    SweptBox(*b.body->getCollisionShape(), b.kinematicFrom, b.kinematicTo, kSlack, lo, hi);
    bool near = false;
    for (const Reach& r : reaches_)
      if (r.body != &b && Overlap(lo, hi, r.lo, r.hi)) {
        near = true;
        break;
      }
    if (near)
      dynamics_.Unpark(*b.body);
    else
      dynamics_.Park(*b.body);
  }
}

void PhysicsSync::RebuildBody(BodyState& b) {
  RigidBody& rb = *b.owner;
  btVector3 v = b.body ? b.body->getLinearVelocity() : ToBt(rb.pendingVelocity_);
  btVector3 w = b.body ? b.body->getAngularVelocity() : ToBt(rb.pendingAngularVelocity_);
  bool wasSleeping = b.body && b.body->getActivationState() == ISLAND_SLEEPING;
  RemoveBodyObject(b);

  const Transform& t = rb.transform();
  btTransform objPose = Pose(t.position(), t.rotation());
  btTransform invObj = objPose.inverse();
  // Children in registration order: stable from run to run.
  b.children.clear();
  b.triggers.clear();
  for (auto& c : colliders_) {
    if (c->body != &b) continue;
    if (c->mode == ColliderState::Mode::Child) {
      c->childIndex = static_cast<int>(b.children.size());
      b.children.push_back(c.get());
    } else if (c->mode == ColliderState::Mode::Trigger) {
      b.triggers.push_back(c.get());
    }
  }
  std::vector<btTransform> rel;
  std::vector<float> volume;
  float totalVolume = 0;
  for (ColliderState* c : b.children) {
    PhysicsShapes::Build(*c, false);
    c->material = c->owner->material;
    c->builtTrigger = c->owner->isTrigger;
    c->chain = ChainVersion(c->owner->transform(), &t);
    rel.push_back(invObj * PhysicsShapes::WorldPose(*c));
    btVector3 lo, hi;
    c->shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 e = hi - lo;
    float vol = std::max(1e-6f, e.x() * e.y() * e.z());
    volume.push_back(vol);
    totalVolume += vol;
  }
  if (!b.comSet) {
    Vec3 com;
    for (size_t i = 0; i < rel.size(); ++i) com += FromBt(rel[i].getOrigin()) * (volume[i] / totalVolume);
    b.com = com;
  }
  b.mass = rb.mass;
  b.kinematic = rb.isKinematic;
  b.detect = rb.detectCollisions;
  // A mass that is not a positive number would poison the solver: use the nearest sound one.
  float mass = std::isinf(rb.mass) ? 1e9f : (rb.mass > 1e-4f ? std::min(rb.mass, 1e9f) : 1e-4f);

  b.compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b.children.size()));
  btTransform toCom(btQuaternion::getIdentity(), ToBt(-b.com));
  btVector3 inertia(0, 0, 0);
  float friction = 0, bounce = 0;
  for (size_t i = 0; i < b.children.size(); ++i) {
    ColliderState& c = *b.children[i];
    btTransform local = toCom * rel[i];
    b.compound->addChildShape(local, c.shape.get());
    float m = mass * volume[i] / totalVolume;
    btVector3 li(0, 0, 0);
    if (c.shape->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
      btVector3 lo, hi;
      c.shape->getAabb(btTransform::getIdentity(), lo, hi);
      btBoxShape((hi - lo) * 0.5f).calculateLocalInertia(m, li);
    } else {
      c.shape->calculateLocalInertia(m, li);
    }
    // Rotate the child's diagonal tensor into the body frame; keep the diagonal and add the
    // offset of the child from the centre of mass.
    btMatrix3x3 r = local.getBasis();
    btMatrix3x3 tensor = r * btMatrix3x3(li.x(), 0, 0, 0, li.y(), 0, 0, 0, li.z()) * r.transpose();
    btVector3 d = local.getOrigin();
    inertia += btVector3(tensor[0][0] + m * (d.y() * d.y() + d.z() * d.z()),
                         tensor[1][1] + m * (d.x() * d.x() + d.z() * d.z()),
                         tensor[2][2] + m * (d.x() * d.x() + d.y() * d.y()));
    friction += SafeFriction(c.material.friction);
    bounce += SafeBounciness(c.material.bounciness);
  }
  if (b.children.empty()) {
    btSphereShape(0.5f).calculateLocalInertia(mass, inertia);
  } else {
    friction /= b.children.size();
    bounce /= b.children.size();
  }
  inertia.setMax(btVector3(1e-6f, 1e-6f, 1e-6f));

  btRigidBody::btRigidBodyConstructionInfo info(b.kinematic ? 0.0f : mass, nullptr, b.compound.get(),
                                                b.kinematic ? btVector3(0, 0, 0) : inertia);
  info.m_startWorldTransform = objPose * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
  info.m_friction = b.children.empty() ? 0.6f : friction;
  info.m_restitution = bounce;
  b.body = std::make_unique<btRigidBody>(info);
  b.proxy = {nullptr, &b, false, rb.gameObject().layer()};
  b.body->setUserPointer(&b.proxy);
  int flags = btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (b.kinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  b.body->setCollisionFlags(flags);
  b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  b.body->setSleepingThresholds(0.05f, 0.05f);
  b.body->setDamping(0, 0);
  if (!b.kinematic) {
    b.body->setLinearVelocity(v);
    b.body->setAngularVelocity(w);
  }
  dynamics_.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
  ApplySettings(b);
  b.inWorld = true;
  b.needsRebuild = false;
  b.chain = ChainVersion(t);
  if (wasSleeping && !b.kinematic) b.body->forceActivationState(ISLAND_SLEEPING);
  UpdateActivation(b);
  ParkIfQuiet(b);
  b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
  b.kinematicFrom = b.kinematicTo = b.body->getWorldTransform();
  for (ColliderState* c : b.triggers) {
    c->relative = PhysicsShapes::RelativeToBody(*c, b);
    if (c->inWorld) MoveStandalone(*c, b.ObjectPose() * c->relative);
  }
  rb.previousPosition_ = t.position();
  rb.previousRotation_ = t.rotation();
}

namespace {

// PhysicsWorld::OwningBody for many objects at once: each transform's own components are
// looked through once per pass (a car's parts share their chain up to the car, the city's
// colliders their blocks).
class BodyFinder {
 public:
  RigidBody* Of(const GameObject& object) {
    path_.clear();
    RigidBody* found = nullptr;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
      if (auto it = known_.find(t); it != known_.end()) {
        found = it->second;
        break;
      }
      path_.push_back(t);
      if ((found = BodyOnObject(t->gameObject()))) break;
    }
    for (const Transform* t : path_) known_.emplace(t, found);
    return found;
  }

 private:
  std::unordered_map<const Transform*, RigidBody*> known_;
  std::vector<const Transform*> path_;
};

}  // namespace

void PhysicsSync::ResolveTopology() {
  topologyDirty_ = false;
  BodyFinder finder;
  // Wheels coming and going (a traffic car's level of detail) leave the colliders' bodies as
  // they were, unless the objects' structure changed meanwhile (a collider hung elsewhere).
  const bool colliders = collidersDirty_ || world_.structureVersion() != resolvedStructure_;
  collidersDirty_ = false;
  resolvedStructure_ = world_.structureVersion();
  if (colliders) {
    for (auto& cs : colliders_) {
      ColliderState& s = *cs;
      RigidBody* rb = finder.Of(s.owner->gameObject());
      BodyState* body = rb ? rb->state_ : nullptr;
      ColliderState::Mode mode = s.owner->isTrigger ? ColliderState::Mode::Trigger
                                                    : (body ? ColliderState::Mode::Child : ColliderState::Mode::Static);
      if (mode == s.mode && body == s.body) continue;
      if (s.body) s.body->needsRebuild = true;
      RemoveStandalone(s);
      s.mode = mode;
      s.body = body;
      s.childIndex = -1;
      if (body) body->needsRebuild = true;
      if (mode != ColliderState::Mode::Child) AddStandalone(s);
    }
  }
  for (auto& b : bodies_) b->wheels.clear();
  for (WheelCollider* w : wheels_) {
    RigidBody* rb = finder.Of(w->gameObject());
    w->body_ = rb ? rb->state_ : nullptr;
    if (w->body_) w->body_->wheels.push_back(w);
  }
  for (auto& b : bodies_)
    if (b->needsRebuild) RebuildBody(*b);
  for (auto& b : bodies_) UpdateActivation(*b);
}

void PhysicsSync::RefreshLayers() {
  bool matrixChanged = false;
  for (int i = 0; i < Layers::kCount; ++i) {
    LayerMask m = world_.layers().CollisionMask(i);
    if (m != matrix_[i]) matrixChanged = true;
    matrix_[i] = m;
  }
  auto readd = [&](btCollisionObject* o) {
    // Re-adding lets the broadphase filter the object's pairs again.
    if (auto* rb = btRigidBody::upcast(o)) {
      dynamics_.removeRigidBody(rb);
      dynamics_.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
      // What it rests on may be gone now.
      if (!rb->isStaticOrKinematicObject()) rb->activate(true);
    } else {
      dynamics_.removeCollisionObject(o);
      dynamics_.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }
  };
  for (auto& c : colliders_) {
    if (!c->inWorld) continue;
    int layer = c->owner->gameObject().layer();
    if (matrixChanged || layer != c->proxy.layer) {
      c->proxy.layer = layer;
      readd(c->object.get());
      SetStandaloneActivation(*c);
    }
  }
  for (auto& b : bodies_) {
    if (!b->inWorld) continue;
    int layer = b->owner->gameObject().layer();
    if (matrixChanged || layer != b->proxy.layer) {
      b->proxy.layer = layer;
      readd(b->body.get());
      UpdateActivation(*b);
      ParkIfQuiet(*b);
    }
  }
}

void PhysicsSync::PollBodies() {
  for (auto& bp : bodies_) {
    BodyState& b = *bp;
    RigidBody& rb = *b.owner;
    if (rb.isKinematic != b.kinematic || rb.detectCollisions != b.detect ||
        std::memcmp(&rb.mass, &b.mass, sizeof(float)) != 0)
      b.needsRebuild = true;
    const Transform& t = rb.transform();
    for (ColliderState* c : b.children) {
      if (c->owner->isTrigger != c->builtTrigger) {
        topologyDirty_ = collidersDirty_ = true;
        continue;
      }
      if (ChainVersion(c->owner->transform(), &t) != c->chain || !c->owner->Describe().SameAs(c->desc) ||
          !(c->owner->transform().lossyScale() == c->scale) || !SameMaterial(c->owner->material, c->material))
        b.needsRebuild = true;
    }
    if (b.needsRebuild) continue;
    if (rb.useGravity != b.gravity || rb.constraints != b.constraints ||
        (rb.collisionDetectionMode == CollisionDetectionMode::Continuous) != b.continuous ||
        b.gravityApplied != (b.gravity && !b.kinematic ? ToBt(gravity_) : btVector3(0, 0, 0)))
      ApplySettings(b);
    // The game moved the object: carry the body along (a teleport for dynamic bodies_).
    unsigned chain = ChainVersion(t);
    if (chain != b.chain && !b.kinematic) {
      btTransform pose = Pose(t.position(), t.rotation()) * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
      b.body->setWorldTransform(pose);
      b.body->setInterpolationWorldTransform(pose);
      b.body->activate(true);
      for (ColliderState* c : b.triggers)
        if (c->inWorld) MoveStandalone(*c, b.ObjectPose() * c->relative);
    }
    b.chain = chain;
  }
  for (auto& bp : bodies_)
    if (bp->needsRebuild) RebuildBody(*bp);
}

void PhysicsSync::PollStandalone() {
  for (auto& cp : colliders_) {
    ColliderState& s = *cp;
    if (!s.inWorld) continue;
    Collider& c = *s.owner;
    if (c.isTrigger != s.builtTrigger) {
      topologyDirty_ = collidersDirty_ = true;
      continue;
    }
    if (!SameMaterial(c.material, s.material)) {
      s.material = c.material;
      s.object->setFriction(SafeFriction(s.material.friction));
      s.object->setRestitution(SafeBounciness(s.material.bounciness));
    }
    const Transform* stop = s.body ? &s.body->owner->transform() : nullptr;
    unsigned chain = ChainVersion(c.transform(), stop);
    bool shapeChanged = !c.Describe().SameAs(s.desc);
    if (chain == s.chain && !shapeChanged) continue;
    s.chain = chain;
    if (shapeChanged || !(c.transform().lossyScale() == s.scale)) {
      RemoveStandalone(s);
      AddStandalone(s);
      continue;
    }
    if (s.body) {
      s.relative = PhysicsShapes::RelativeToBody(s, *s.body);
      MoveStandalone(s, s.body->ObjectPose() * s.relative);
    } else {
      MoveStandalone(s, PhysicsShapes::WorldPose(s));
    }
  }
}

}  // namespace kerb
