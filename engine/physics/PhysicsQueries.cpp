// The physics world's scene queries (rays, swept spheres, overlaps) through Bullet with our
// layer, trigger and own-body filters.
#include <algorithm>
#include <cmath>

#include "engine/physics/PhysicsWorldImpl.h"

namespace kerb {

// A standalone collider's record names it directly. A body's record holds only the body, so the
// part is looked up in its children, which are kept in the compound shape's order. The result is
// null for an object without a record and for a body with no children, so callers check it before
// use.
Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
  ProxyInfo* info = ProxyOf(object);
  if (!info) return nullptr;
  if (info->collider) return info->collider;
  if (!info->body || info->body->children.empty()) return nullptr;
  // An index that names no part falls back to the first child, so a body with colliders still
  // yields one: with three children, both -1 and 3 give children[0].
  if (childIndex < 0 || childIndex >= static_cast<int>(info->body->children.size())) childIndex = 0;
  return info->body->children[childIndex]->owner;
}

// Replaces Bullet's own group and mask test, so only our layers decide. For layer 3 the mask is
// shifted right by three and its lowest bit read. Comparing the record's body, not the object,
// also leaves out separate objects that move with the ignored body, such as its triggers.
bool RayQuery::needsCollision(btBroadphaseProxy* proxy) const {
  auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
  ProxyInfo* info = ProxyOf(o);
  if (!info) return false;
  if (!((mask >> info->layer) & 1u)) return false;
  if (info->trigger && !hitTriggers) return false;
  if (ignore && info->body == ignore) return false;
  return true;
}

// The returned fraction is how far Bullet goes on looking. Returning the hit's own fraction cuts
// the ray there, so later reports can only be nearer. With all set, the closest fraction is left
// as it was and farther hits keep coming.
btScalar RayQuery::addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) {
  btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
  int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
  // On a standalone mesh this index is a triangle number, not a place in a compound, so it must
  // not reach ColliderOf as a child.
  if (!ProxyOf(r.m_collisionObject) || ProxyOf(r.m_collisionObject)->collider) child = -1;
  // Normalizing a zero normal would divide by zero, so a degenerate one becomes straight up.
  Hit h{r.m_collisionObject, child, r.m_hitFraction, n.fuzzyZero() ? btVector3(0, 1, 0) : n.normalized()};
  if (all) {
    hits.push_back(h);
    return m_closestHitFraction;
  }
  m_closestHitFraction = r.m_hitFraction;
  m_collisionObject = r.m_collisionObject;
  // The nearest so far replaces the last one (no new allocation for a closer hit).
  if (hits.empty())
    hits.push_back(h);
  else
    hits.front() = h;
  return r.m_hitFraction;
}

namespace {
constexpr float kLongestRay = 1e5f;

// Makes the direction unit length in place, so that a hit fraction times maxDistance is a true
// distance. A direction of (0, 0, 2) with an infinite maxDistance becomes (0, 0, 1) and 1e5, which
// keeps the end point finite.
bool PrepareRay(Vec3 origin, Vec3& direction, float& maxDistance) {
  float len = direction.Length();
  // Written as negated comparisons so that NaN fails them too.
  if (!(len > 1e-9f) || !std::isfinite(len) || !(maxDistance > 0)) return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
  direction = direction / len;
  maxDistance = std::min(maxDistance, kLongestRay);
  return true;
}

// What a ray or sweep may hit, from the caller's options (the body to ignore is read by the
// world, which may see a body's state).
template <class Query>
void FilterBy(Query& q, const CastOptions& options, const BodyState* ignore) {
  q.mask = options.mask;
  q.hitTriggers = options.triggers == QueryTriggers::Collide;
  q.ignore = ignore;
}

// Needs the unit direction and the clamped length the ray was cast with: fraction 0.25 of a length
// of 40 is a hit 10 along the ray.
RaycastHit MakeHit(const RayQuery::Hit& h, Vec3 origin, Vec3 dir, float length) {
  RaycastHit out;
  out.distance = h.fraction * length;
  out.point = origin + dir * out.distance;
  out.normal = FromBt(h.normal);
  out.collider = ColliderOf(h.object, h.child);
  out.gameObject = out.collider ? &out.collider->gameObject() : nullptr;
  out.rigidbody = out.collider ? out.collider->attachedRigidbody() : nullptr;
  return out;
}
}  // namespace

// On false, hit is left untouched.
bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, const CastOptions& options) {
  float maxDistance = options.maxDistance;
  if (!PrepareRay(origin, direction, maxDistance)) return false;
  SyncTopology();
  RayQuery q;
  FilterBy(q, options, options.ignoreBody ? options.ignoreBody->state_ : nullptr);
  impl_->dynamics.rayTest(ToBt(origin), ToBt(origin + direction * maxDistance), q);
  if (q.hits.empty()) return false;
  hit = MakeHit(q.hits[0], origin, direction, maxDistance);
  return true;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, const CastOptions& options) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, options);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, const CastOptions& options) {
  std::vector<RaycastHit> out;
  float maxDistance = options.maxDistance;
  if (!PrepareRay(origin, direction, maxDistance)) return out;
  SyncTopology();
  RayQuery q;
  FilterBy(q, options, options.ignoreBody ? options.ignoreBody->state_ : nullptr);
  q.all = true;
  impl_->dynamics.rayTest(ToBt(origin), ToBt(origin + direction * maxDistance), q);
  for (const auto& h : q.hits) out.push_back(MakeHit(h, origin, direction, maxDistance));
  // Hits come in the order Bullet visits objects, not by distance. The filter below keeps the
  // first hit it sees of each collider, so it depends on this sort.
  std::stable_sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
  // A mesh reports every triangle the ray passes (both faces of a closed one, two triangles
  // at a shared edge): keep each collider's nearest hit only.
  std::vector<RaycastHit> unique;
  unique.reserve(out.size());
  for (const RaycastHit& h : out)
    if (std::none_of(unique.begin(), unique.end(), [&](const RaycastHit& u) { return u.collider == h.collider; }))
      unique.push_back(h);
  return unique;
}

namespace {
struct SweepQuery : btCollisionWorld::ConvexResultCallback {
  LayerMask mask = kAllLayers;
  bool hitTriggers = true;
  const BodyState* ignore = nullptr;
  const std::vector<Collider*>* skip = nullptr;  // overlapped at the start
  const btCollisionObject* object = nullptr;
  int child = -1;
  btVector3 point, normal;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    ProxyInfo* info = ProxyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
    if (!info || !((mask >> info->layer) & 1u)) return false;
    if (ignore && info->body == ignore) return false;
    return hitTriggers || !info->trigger;
  }
  // Skipping is by collider, not by object, so another part of the same compound body can still be
  // hit. A skipped hit returns the unchanged fraction and does not shorten the sweep.
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_hitCollisionObject;
    // The record can be read without a null check because needsCollision has already turned away
    // objects that have none.
    int part = (r.m_localShapeInfo && !ProxyOf(o)->collider) ? r.m_localShapeInfo->m_triangleIndex : -1;
    // A collider the sphere starts in is behind or around it, not ahead: Bullet reports it at
    // distance 0, which would hide everything the cast is meant to find.
    if (skip && std::find(skip->begin(), skip->end(), ColliderOf(o, part)) != skip->end()) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    object = o;
    child = part;
    normal = normalInWorldSpace ? r.m_hitNormalLocal : object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // Despite its name, Bullet gives this point in world space for convex sweeps, so unlike the
    // normal it needs no transform.
    point = r.m_hitPointLocal;
    return r.m_hitFraction;
  }
};

struct OverlapQuery : btCollisionWorld::ContactResultCallback {
  LayerMask mask = kAllLayers;
  bool hitTriggers = true;
  const btCollisionObject* self = nullptr;
  std::vector<Collider*> found;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    ProxyInfo* info = ProxyOf(static_cast<btCollisionObject*>(proxy->m_clientObject));
    if (!info || !((mask >> info->layer) & 1u)) return false;
    return hitTriggers || !info->trigger;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int indexA,
                           const btCollisionObjectWrapper* b, int, int indexB) override {
    // Bullet can also report points that are near but still apart; only touching or penetrating
    // ones count as overlap.
    if (cp.getDistance() > 0) return 0;
    // The probe may come as either side of the pair, so the other object and its child index are
    // picked together.
    bool selfIsA = a->getCollisionObject() == self;
    const btCollisionObject* other = selfIsA ? b->getCollisionObject() : a->getCollisionObject();
    // Wrappers of compound children carry the child index of their part.
    Collider* c = ColliderOf(other, selfIsA ? indexB : indexA);
    // One collider can give several contact points but is listed once.
    if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};
}  // namespace

bool PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, const CastOptions& options) {
  float maxDistance = options.maxDistance;
  if (!PrepareRay(origin, direction, maxDistance) || !(radius > 0)) return false;
  SyncTopology();
  // Same mask and trigger choice as the sweep, so whatever the sphere starts in is known before it
  // moves. The list must outlive the sweep, which holds a pointer to it.
  std::vector<Collider*> inside = OverlapSphere(origin, radius, options.mask, options.triggers);
  btSphereShape sphere(radius);
  SweepQuery q;
  FilterBy(q, options, options.ignoreBody ? options.ignoreBody->state_ : nullptr);
  q.skip = &inside;
  btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  btTransform to(btQuaternion::getIdentity(), ToBt(origin + direction * maxDistance));
  impl_->dynamics.SweepTest(&sphere, from, to, q, 0);
  if (!q.hasHit() || !q.object) return false;
  hit = RaycastHit{};
  // How far the sphere's centre travels, not the distance to the contact point: fraction 0.5 of 20
  // gives 10, while a head-on contact with radius 1 lies about 11 from the origin.
  hit.distance = q.m_closestHitFraction * maxDistance;
  hit.point = FromBt(q.point);
  // Without a usable normal, the hit faces back along the cast.
  hit.normal = q.normal.fuzzyZero() ? -direction : FromBt(q.normal.normalized());
  hit.collider = ColliderOf(q.object, q.child);
  hit.gameObject = hit.collider ? &hit.collider->gameObject() : nullptr;
  hit.rigidbody = hit.collider ? hit.collider->attachedRigidbody() : nullptr;
  return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 center, float radius, LayerMask mask, QueryTriggers triggers) {
  SyncTopology();
  // Zero, negative and NaN radii find nothing.
  if (!(radius > 0)) return {};
  btSphereShape sphere(radius);
  // A temporary object that is never added to the world. It has no record of its own, so the query
  // knows it by its address in self.
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapQuery q;
  q.mask = mask;
  q.hitTriggers = triggers == QueryTriggers::Collide;
  q.self = &probe;
  impl_->dynamics.ContactTest(&probe, q);
  return q.found;
}

}  // namespace kerb
