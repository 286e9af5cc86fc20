// The dynamics world's parked bodies (their own tree, read by every query) and the box updates
// that leave alone what has not moved.
#include "engine/physics/DynamicsWorld.h"

#include <cstring>

namespace kerb {

namespace {

// How far a parked body's leaf reaches beyond its box, so that a car driving along does not
// remake its leaf every step. Queries test the shapes themselves: a wider leaf costs only a
// test that finds nothing.
constexpr btScalar kParkedMargin = 0.5f;

// Bit for bit (a zero's sign included), over the three used components.
bool Same(const btVector3& a, const btVector3& b) { return std::memcmp(a.m_floats, b.m_floats, 3 * sizeof(btScalar)) == 0; }

bool SamePose(const btTransform& a, const btTransform& b) {
  const btMatrix3x3& p = a.getBasis();
  const btMatrix3x3& q = b.getBasis();
  return Same(p[0], q[0]) && Same(p[1], q[1]) && Same(p[2], q[2]) && Same(a.getOrigin(), b.getOrigin());
}

}  // namespace

DynamicsWorld::~DynamicsWorld() {
  // Bullet's destructor looks for proxies; parked bodies have none and their leaves go with
  // the tree.
  parked_.clear();
  byObject_.clear();
}

btDbvtVolume DynamicsWorld::BoxOf(const btCollisionObject& object) {
  btVector3 lo, hi;
  object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
  return btDbvtVolume::FromMM(lo, hi);
}

void DynamicsWorld::Park(btCollisionObject& object) {
  btBroadphaseProxy* handle = object.getBroadphaseHandle();
  if (!handle || IsParked(object)) return;
  auto p = std::make_unique<Parked>();
  p->object = &object;
  p->proxy.m_clientObject = &object;
  p->proxy.m_collisionFilterGroup = handle->m_collisionFilterGroup;
  p->proxy.m_collisionFilterMask = handle->m_collisionFilterMask;
  p->proxy.m_uniqueId = handle->m_uniqueId;
  getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(handle, m_dispatcher1);
  getBroadphase()->destroyProxy(handle, m_dispatcher1);
  object.setBroadphaseHandle(nullptr);
  p->pose = object.getWorldTransform();
  btDbvtVolume box = BoxOf(object);
  p->leaf = tree_.insert(box, p.get());
  p->index = parked_.size();
  byObject_[&object] = p.get();
  parked_.push_back(std::move(p));
}

void DynamicsWorld::Unpark(btCollisionObject& object) {
  auto it = byObject_.find(&object);
  if (it == byObject_.end()) return;
  const int group = it->second->proxy.m_collisionFilterGroup;
  const int mask = it->second->proxy.m_collisionFilterMask;
  const int id = it->second->proxy.m_uniqueId;
  Forget(&object);
  // As addCollisionObject makes it, but under its old number: Bullet orders each pair's two
  // objects and their contacts by it, as if the body had never left.
  auto* dbvt = dynamic_cast<btDbvtBroadphase*>(getBroadphase());
  const int nextId = dbvt ? dbvt->m_gid : 0;
  btVector3 lo, hi;
  object.getCollisionShape()->getAabb(object.getWorldTransform(), lo, hi);
  btBroadphaseProxy* proxy = getBroadphase()->createProxy(lo, hi, object.getCollisionShape()->getShapeType(), &object,
                                                          group, mask, m_dispatcher1);
  if (dbvt) {
    proxy->m_uniqueId = id;
    dbvt->m_gid = nextId;
  }
  object.setBroadphaseHandle(proxy);
  // The box a proxy that never left would have (with Bullet's contact margin); a box made for
  // its old proxy under the same number must not pass for this one's.
  const int i = object.getWorldArrayIndex();
  if (i >= 0 && i < static_cast<int>(made_.size())) made_[static_cast<size_t>(i)].object = nullptr;
  UpdateBox(object);
}

void DynamicsWorld::Forget(btCollisionObject* object) {
  auto it = byObject_.find(object);
  if (it == byObject_.end()) return;
  Parked* p = it->second;
  byObject_.erase(it);
  tree_.remove(p->leaf);
  const size_t i = p->index;
  if (i + 1 != parked_.size()) {
    parked_[i] = std::move(parked_.back());
    parked_[i]->index = i;
  }
  parked_.pop_back();
}

void DynamicsWorld::removeCollisionObject(btCollisionObject* object) {
  Forget(object);
  btDiscreteDynamicsWorld::removeCollisionObject(object);
}

void DynamicsWorld::removeRigidBody(btRigidBody* body) {
  Forget(body);
  btDiscreteDynamicsWorld::removeRigidBody(body);
}

bool DynamicsWorld::Unmoved(const btCollisionObject& object) const {
  const int i = object.getWorldArrayIndex();
  if (i < 0 || i >= static_cast<int>(made_.size())) return false;
  const Made& m = made_[static_cast<size_t>(i)];
  return m.object == &object && m.proxyId == object.getBroadphaseHandle()->m_uniqueId &&
         SamePose(m.pose, object.getWorldTransform());
}

void DynamicsWorld::Remember(const btCollisionObject& object) {
  const int i = object.getWorldArrayIndex();
  if (i < 0) return;
  if (i >= static_cast<int>(made_.size())) made_.resize(static_cast<size_t>(m_collisionObjects.size()));
  made_[static_cast<size_t>(i)] = {&object, object.getBroadphaseHandle()->m_uniqueId, object.getWorldTransform()};
}

void DynamicsWorld::UpdateBox(btCollisionObject& object) {
  if (!object.getBroadphaseHandle()) return;
  const bool kinematic = object.isKinematicObject();
  if (kinematic && Unmoved(object)) return;
  updateSingleAabb(&object);
  if (kinematic) Remember(object);
}

void DynamicsWorld::saveKinematicState(btScalar timeStep) {
  // Bullet's loop (every object: a body may have turned kinematic after it was added).
  stillSaves_.resize(static_cast<size_t>(m_collisionObjects.size()));
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btRigidBody* body = btRigidBody::upcast(m_collisionObjects[i]);
    if (!body || body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
    StillSave& last = stillSaves_[static_cast<size_t>(i)];
    const bool still = !body->getMotionState() && SamePose(body->getInterpolationWorldTransform(), body->getWorldTransform());
    // The save works out the velocities from the two poses and the step alone.
    if (still && last.object == body && last.timeStep == timeStep && SamePose(last.pose, body->getWorldTransform()) &&
        Same(body->getLinearVelocity(), last.linear) && Same(body->getAngularVelocity(), last.angular) &&
        Same(body->getInterpolationLinearVelocity(), last.linear) &&
        Same(body->getInterpolationAngularVelocity(), last.angular))
      continue;
    body->saveKinematicState(timeStep);
    if (still)
      last = {body, body->getWorldTransform(), timeStep, body->getLinearVelocity(), body->getAngularVelocity()};
    else
      last.object = nullptr;
  }
}

void DynamicsWorld::updateAabbs() {
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject* o = m_collisionObjects[i];
    // Bullet's rule: only active objects unless told otherwise.
    if (!o->getBroadphaseHandle() || !(m_forceUpdateAllAabbs || o->isActive())) continue;
    // A kinematic object's box is a function of its pose alone (no swept part), so an
    // unchanged pose gives the box it has; setting it again would still count as a move.
    UpdateBox(*o);
  }
  for (auto& p : parked_) {
    const btTransform& now = p->object->getWorldTransform();
    if (SamePose(now, p->pose)) continue;
    p->pose = now;
    btDbvtVolume box = BoxOf(*p->object);
    tree_.update(p->leaf, box, kParkedMargin);
  }
}

namespace {

btCollisionObject* ObjectOf(const btDbvtNode* leaf, btBroadphaseProxy*& proxy) {
  auto* p = static_cast<DynamicsWorld::Parked*>(leaf->data);
  proxy = &p->proxy;
  return p->object;
}

struct ParkedRay : btDbvt::ICollide {
  btTransform from, to;
  btCollisionWorld::RayResultCallback* callback = nullptr;
  void Process(const btDbvtNode* leaf) override {
    // As Bullet's own ray: nothing can come nearer than a hit at the start.
    if (callback->m_closestHitFraction == btScalar(0)) return;
    btBroadphaseProxy* proxy;
    btCollisionObject* o = ObjectOf(leaf, proxy);
    if (!callback->needsCollision(proxy)) return;
    btCollisionWorld::rayTestSingle(from, to, o, o->getCollisionShape(), o->getWorldTransform(), *callback);
  }
};

struct ParkedSweep : btDbvt::ICollide {
  const btConvexShape* shape = nullptr;
  btTransform from, to;
  btCollisionWorld::ConvexResultCallback* callback = nullptr;
  btScalar allowedPenetration = 0;
  void Process(const btDbvtNode* leaf) override {
    if (callback->m_closestHitFraction == btScalar(0)) return;
    btBroadphaseProxy* proxy;
    btCollisionObject* o = ObjectOf(leaf, proxy);
    if (!callback->needsCollision(proxy)) return;
    btCollisionWorld::objectQuerySingle(shape, from, to, o, o->getCollisionShape(), o->getWorldTransform(), *callback,
                                        allowedPenetration);
  }
};

struct ParkedContact : btDbvt::ICollide {
  btCollisionWorld* world = nullptr;
  btCollisionObject* probe = nullptr;
  btCollisionWorld::ContactResultCallback* callback = nullptr;
  void Process(const btDbvtNode* leaf) override {
    btBroadphaseProxy* proxy;
    btCollisionObject* o = ObjectOf(leaf, proxy);
    if (o == probe || !callback->needsCollision(proxy)) return;
    world->contactPairTest(probe, o, *callback);
  }
};

}  // namespace

void DynamicsWorld::rayTest(const btVector3& from, const btVector3& to, RayResultCallback& callback) const {
  btDiscreteDynamicsWorld::rayTest(from, to, callback);
  if (!tree_.m_root) return;
  ParkedRay visit;
  visit.from.setIdentity();
  visit.from.setOrigin(from);
  visit.to.setIdentity();
  visit.to.setOrigin(to);
  visit.callback = &callback;
  btDbvt::rayTest(tree_.m_root, from, to, visit);
}

void DynamicsWorld::SweepTest(const btConvexShape* shape, const btTransform& from, const btTransform& to,
                              ConvexResultCallback& callback, btScalar allowedPenetration) const {
  convexSweepTest(shape, from, to, callback, allowedPenetration);
  if (!tree_.m_root) return;
  // The shape keeps its rotation along the sweep: the box round both ends holds its path.
  btVector3 lo, hi, lo2, hi2;
  shape->getAabb(from, lo, hi);
  shape->getAabb(to, lo2, hi2);
  lo.setMin(lo2);
  hi.setMax(hi2);
  ParkedSweep visit;
  visit.shape = shape;
  visit.from = from;
  visit.to = to;
  visit.callback = &callback;
  visit.allowedPenetration = allowedPenetration;
  tree_.collideTV(tree_.m_root, btDbvtVolume::FromMM(lo, hi), visit);
}

void DynamicsWorld::ContactTest(btCollisionObject* probe, ContactResultCallback& callback) {
  contactTest(probe, callback);
  if (!tree_.m_root) return;
  btVector3 lo, hi;
  probe->getCollisionShape()->getAabb(probe->getWorldTransform(), lo, hi);
  ParkedContact visit;
  visit.world = this;
  visit.probe = probe;
  visit.callback = &callback;
  tree_.collideTV(tree_.m_root, btDbvtVolume::FromMM(lo, hi), visit);
}

}  // namespace kerb
