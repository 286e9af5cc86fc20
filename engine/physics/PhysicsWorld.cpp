// The physics world: Bullet objects kept in line with the components, the fixed step with
// internal substeps, contact and trigger reports, the "physics" scene section.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/physics/PhysicsInternal.h"

namespace kerb {

namespace {

// A contact point counts as touching this close; farther points are Bullet's look-ahead.
constexpr float kTouchDistance = 0.005f;
// Above this size a static box is built from triangles: rays and wheels land exactly on
// triangles, while Bullet's convex ray test drifts by centimetres on very large boxes.
constexpr float kLargeStaticBox = 10.0f;

struct PairKey {
  const Collider* a;
  const Collider* b;
  bool operator==(const PairKey& o) const { return a == o.a && b == o.b; }
};
struct PairHash {
  size_t operator()(const PairKey& k) const {
    return std::hash<const void*>()(k.a) * 31u ^ std::hash<const void*>()(k.b);
  }
};
PairKey Ordered(const Collider* a, const Collider* b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }

ProxyInfo* Info(const btCollisionObject* o) { return o ? static_cast<ProxyInfo*>(o->getUserPointer()) : nullptr; }

// Averages the two materials instead of Bullet's product, so a 0.6 surface on a 0.6 tyre
// stays 0.6.
bool CombineMaterials(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                      const btCollisionObjectWrapper* b, int, int) {
  const btCollisionObject* oa = a->getCollisionObject();
  const btCollisionObject* ob = b->getCollisionObject();
  cp.m_combinedFriction = 0.5f * (oa->getFriction() + ob->getFriction());
  cp.m_combinedRestitution = 0.5f * (oa->getRestitution() + ob->getRestitution());
  return true;
}

// Scene values out of range behave as their nearest sound value: friction below 0 (or not a
// number) as 0, bounciness outside 0..1 clamped into it.
float SafeFriction(float f) { return f > 0 && std::isfinite(f) ? f : 0.0f; }
float SafeBounciness(float b) { return b > 0 ? std::min(b, 1.0f) : 0.0f; }
// Bit for bit, so that a material holding NaN is not seen as changed on every step.
bool SameMaterial(const PhysicsMaterial& a, const PhysicsMaterial& b) {
  return std::memcmp(&a.friction, &b.friction, sizeof(float)) == 0 &&
         std::memcmp(&a.bounciness, &b.bounciness, sizeof(float)) == 0;
}

Vec3 AbsVec(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

void RegisterPhysicsSection() {
  RegisterSceneSection("physics", [](World& world, const Json& j, LoadContext&) -> std::string {
    if (!j.is_object()) return "expected an object like {\"gravity\": [0, -9.81, 0]}";
    PhysicsWorld& pw = world.Module<PhysicsWorld>();
    for (auto& [key, value] : j.items()) {
      if (key == "gravity") {
        Vec3 g;
        std::string err = LoadFloats(value, &g.x, 3, 3, "[x, y, z]");
        if (!err.empty()) return "gravity: " + err;
        pw.SetGravity(g);
      } else if (key == "substeps") {
        if (!IntegerWithin(value, 1, 16))
          return "substeps: expected an integer from 1 to 16";
        pw.SetSubsteps(value.get<int>());
      } else {
        return "unknown key '" + key + "' (one of: gravity, substeps)";
      }
    }
    return "";
  });
}
[[maybe_unused]] const bool kSectionRegistered = (RegisterPhysicsSection(), true);

}  // namespace

unsigned ChainVersion(const Transform& t, const Transform* stop) {
  unsigned v = 0;
  for (const Transform* p = &t; p && p != stop; p = p->parent()) v += p->version() + 1;
  return v;
}

Collider* ColliderOf(const btCollisionObject* object, int childIndex) {
  ProxyInfo* info = Info(object);
  if (!info) return nullptr;
  if (info->collider) return info->collider;
  if (!info->body || info->body->children.empty()) return nullptr;
  if (childIndex < 0 || childIndex >= static_cast<int>(info->body->children.size())) childIndex = 0;
  return info->body->children[childIndex]->owner;
}

bool RayQuery::needsCollision(btBroadphaseProxy* proxy) const {
  auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
  ProxyInfo* info = Info(o);
  if (!info) return false;
  if (!((mask >> info->layer) & 1u)) return false;
  if (info->trigger && !hitTriggers) return false;
  if (ignore && info->body == ignore) return false;
  return true;
}

btScalar RayQuery::addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) {
  btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                   : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
  int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
  if (!Info(r.m_collisionObject) || Info(r.m_collisionObject)->collider) child = -1;
  Hit h{r.m_collisionObject, child, r.m_hitFraction, n.fuzzyZero() ? btVector3(0, 1, 0) : n.normalized()};
  if (all) {
    hits.push_back(h);
    return m_closestHitFraction;
  }
  m_closestHitFraction = r.m_hitFraction;
  m_collisionObject = r.m_collisionObject;
  hits.assign(1, h);
  return r.m_hitFraction;
}

// Keeps apart pairs the game never wants to touch, before Bullet spends time on them.
struct PairFilter : btOverlapFilterCallback {
  const Layers* layers = nullptr;
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    ProxyInfo* a = Info(static_cast<btCollisionObject*>(p0->m_clientObject));
    ProxyInfo* b = Info(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b) return false;
    if (a->body && a->body == b->body) return false;
    if (a->trigger && b->trigger) return false;
    if (!layers->Collides(a->layer, b->layer)) return false;
    // A body with collision detection off touches nothing, triggers included.
    if ((a->body && !a->body->detect) || (b->body && !b->body->detect)) return false;
    if (a->trigger || b->trigger) return a->body || b->body;
    bool aDynamic = a->body && a->body->Dynamic();
    bool bDynamic = b->body && b->body->Dynamic();
    return aDynamic || bDynamic;
  }
};

struct PendingContact {
  Collider* a;
  Collider* b;
  Vec3 relative;  // b's velocity minus a's at the contact
  std::vector<ContactPoint> points;  // normals from b towards a
};

struct TriggerEvent {
  enum Kind { Enter, Stay, Exit } kind;
  Collider* trigger;
  Collider* other;
};

struct PhysicsWorld::Impl {
  World& world;
  PhysicsWorld& owner;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
  PairFilter filter;

  std::vector<std::unique_ptr<ColliderState>> colliders;
  std::vector<std::unique_ptr<BodyState>> bodies;
  std::vector<WheelCollider*> wheels;
  bool topologyDirty = true;
  bool unloading = false;
  std::array<LayerMask, Layers::kCount> matrix{};
  float substep = 0.005f;

  std::unordered_set<PairKey, PairHash> touching, touchingNext;
  std::vector<PendingContact> pendingContacts;
  std::vector<PairKey> triggerPairs;  // (trigger, other), in the order they began
  std::unordered_set<PairKey, PairHash> triggerSet;

  Impl(World& w, PhysicsWorld& o) : world(w), owner(o) {
    filter.layers = &world.layers();
    dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    dynamics.setForceUpdateAllAabbs(false);
    dynamics.setInternalTickCallback(&Impl::PreTick, this, true);
    // Push penetrating bodies apart by position only: the velocity-based correction Bullet
    // uses for shallow penetration makes a dropped box hop off the ground.
    dynamics.getSolverInfo().m_splitImpulsePenetrationThreshold = 1e30f;
    gContactAddedCallback = &CombineMaterials;
    for (int i = 0; i < Layers::kCount; ++i) matrix[i] = world.layers().CollisionMask(i);
  }

  ~Impl() {
    for (auto& b : bodies) RemoveBodyObject(*b);
    for (auto& c : colliders) RemoveStandalone(*c);
    for (auto& b : bodies) b->owner->state_ = nullptr;
    for (auto& c : colliders) c->owner->state_ = nullptr;
    for (WheelCollider* w : wheels) w->body_ = nullptr;
  }

  // ----- building shapes -----

  void BuildShape(ColliderState& s, bool asStatic) {
    Collider& c = *s.owner;
    const Transform& t = c.transform();
    s.desc = c.Describe();
    s.scale = t.lossyScale();
    s.mesh.reset();
    s.shape.reset();
    Vec3 sc = AbsVec(s.scale);
    const ShapeDesc& d = s.desc;
    auto triangles = [&](const std::vector<Vec3>& v, const std::vector<int>& idx, Vec3 scale, Vec3 offset) {
      auto mesh = std::make_unique<btTriangleMesh>();
      for (size_t i = 0; i + 2 < idx.size(); i += 3)
        mesh->addTriangle(ToBt(Scale(v[idx[i]] + offset, scale)), ToBt(Scale(v[idx[i + 1]] + offset, scale)),
                          ToBt(Scale(v[idx[i + 2]] + offset, scale)));
      if (mesh->getNumTriangles() == 0) return false;
      s.shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
      s.mesh = std::move(mesh);
      return true;
    };
    switch (d.kind) {
      case ShapeDesc::Kind::Box: {
        Vec3 half = Scale(AbsVec(d.size), sc) * 0.5f;
        half = {std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)};
        if (asStatic && std::max({half.x, half.y, half.z}) * 2 > kLargeStaticBox) {
          std::vector<Vec3> v;
          std::vector<int> idx;
          for (int i = 0; i < 8; ++i) v.push_back({(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z});
          static const int kFaces[36] = {2, 6, 7, 2, 7, 3, 0, 1, 5, 0, 5, 4, 1, 3, 7, 1, 7, 5,
                                         0, 4, 6, 0, 6, 2, 4, 5, 7, 4, 7, 6, 0, 2, 3, 0, 3, 1};
          idx.assign(kFaces, kFaces + 36);
          triangles(v, idx, {1, 1, 1}, {});
        } else {
          auto box = std::make_unique<btBoxShape>(ToBt(half));
          box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
          s.shape = std::move(box);
        }
        break;
      }
      case ShapeDesc::Kind::Sphere:
        s.shape = std::make_unique<btSphereShape>(std::max(1e-3f, std::fabs(d.radius) * std::max({sc.x, sc.y, sc.z})));
        break;
      case ShapeDesc::Kind::Capsule: {
        float along = d.direction == 0 ? sc.x : (d.direction == 1 ? sc.y : sc.z);
        float across = d.direction == 0 ? std::max(sc.y, sc.z) : (d.direction == 1 ? std::max(sc.x, sc.z) : std::max(sc.x, sc.y));
        float r = std::max(1e-3f, std::fabs(d.radius) * across);
        float cyl = std::max(0.0f, std::fabs(d.height) * along - 2 * r);
        if (d.direction == 0)
          s.shape = std::make_unique<btCapsuleShapeX>(r, cyl);
        else if (d.direction == 2)
          s.shape = std::make_unique<btCapsuleShapeZ>(r, cyl);
        else
          s.shape = std::make_unique<btCapsuleShape>(r, cyl);
        break;
      }
      case ShapeDesc::Kind::Mesh:
        // Scale and the centre are baked into the vertices; the shape sits at the object.
        if (!triangles(*d.vertices, *d.indices, s.scale, {})) {
          Log::Warning("MeshCollider on '{}' has no triangles; it collides with nothing", c.gameObject().name());
          s.shape = std::make_unique<btEmptyShape>();
        }
        break;
    }
  }

  // Pose of the collider's shape in the world (scale excluded, centre offset included).
  btTransform ShapePose(const ColliderState& s) const {
    const Transform& t = s.owner->transform();
    Vec3 centre = s.desc.kind == ShapeDesc::Kind::Mesh ? Vec3{} : Scale(s.desc.center, s.scale);
    Quat q = t.rotation();
    return Pose(t.position() + q * centre, q);
  }

  // ----- standalone colliders -----

  void AddStandalone(ColliderState& s) {
    bool trig = s.mode == ColliderState::Mode::Trigger;
    BuildShape(s, !trig);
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
      s.relative = RelativeToBody(s, *s.body);
      s.object->setWorldTransform(s.body->inWorld ? s.body->ObjectPose() * s.relative : ShapePose(s));
    } else {
      s.object->setWorldTransform(ShapePose(s));
    }
    s.chain = ChainVersion(s.owner->transform(), s.body ? &s.body->owner->transform() : nullptr);
    dynamics.addCollisionObject(s.object.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    SetStandaloneActivation(s);
    s.inWorld = true;
  }

  // Static colliders sleep (their boxes are refreshed by hand when they move); triggers riding
  // on a body stay awake so that their overlaps are recomputed every step.
  static void SetStandaloneActivation(ColliderState& s) {
    s.object->forceActivationState(s.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  }

  void RemoveStandalone(ColliderState& s) {
    if (s.inWorld && s.object) dynamics.removeCollisionObject(s.object.get());
    s.inWorld = false;
    s.object.reset();
  }

  btTransform RelativeToBody(const ColliderState& s, const BodyState& b) const {
    const Transform& bt = b.owner->transform();
    btTransform objPose = Pose(bt.position(), bt.rotation());
    return objPose.inverse() * ShapePose(s);
  }

  void MoveStandalone(ColliderState& s, const btTransform& pose) {
    s.object->setWorldTransform(pose);
    dynamics.updateSingleAabb(s.object.get());
    // Manifolds of a moved static object would otherwise stay from its old place while the
    // other object sleeps.
    if (!s.body && s.object->getBroadphaseHandle())
      broadphase.getOverlappingPairCache()->cleanProxyFromPairs(s.object->getBroadphaseHandle(), &dispatcher);
  }

  // ----- bodies -----

  void RemoveBodyObject(BodyState& b) {
    if (b.inWorld && b.body) dynamics.removeRigidBody(b.body.get());
    b.inWorld = false;
  }

  void ApplySettings(BodyState& b) {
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

  void ApplyGravity(BodyState& b) {
    btVector3 g = b.gravity && !b.kinematic ? ToBt(owner.gravity_) : btVector3(0, 0, 0);
    b.body->setGravity(g);
    b.gravityApplied = g;
  }

  void UpdateActivation(BodyState& b) {
    if (b.kinematic || !b.wheels.empty()) {
      // Slowly rolling vehicles must never freeze.
      if (b.body->getActivationState() != ISLAND_SLEEPING) b.body->forceActivationState(DISABLE_DEACTIVATION);
    } else if (b.body->getActivationState() == DISABLE_DEACTIVATION) {
      b.body->forceActivationState(ACTIVE_TAG);
    }
  }

  void RebuildBody(BodyState& b) {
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
    for (auto& c : colliders) {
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
      BuildShape(*c, false);
      c->material = c->owner->material;
      c->builtTrigger = c->owner->isTrigger;
      c->chain = ChainVersion(c->owner->transform(), &t);
      rel.push_back(invObj * ShapePose(*c));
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
    dynamics.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    ApplySettings(b);
    b.inWorld = true;
    b.needsRebuild = false;
    b.chain = ChainVersion(t);
    if (wasSleeping && !b.kinematic) b.body->forceActivationState(ISLAND_SLEEPING);
    UpdateActivation(b);
    b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
    b.kinematicFrom = b.kinematicTo = b.body->getWorldTransform();
    for (ColliderState* c : b.triggers) {
      c->relative = RelativeToBody(*c, b);
      if (c->inWorld) MoveStandalone(*c, b.ObjectPose() * c->relative);
    }
    rb.previousPosition_ = t.position();
    rb.previousRotation_ = t.rotation();
  }

  // ----- topology -----

  void ResolveTopology() {
    topologyDirty = false;
    for (auto& cs : colliders) {
      ColliderState& s = *cs;
      RigidBody* rb = PhysicsWorld::OwningBody(s.owner->gameObject());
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
    for (auto& b : bodies) b->wheels.clear();
    for (WheelCollider* w : wheels) {
      RigidBody* rb = PhysicsWorld::OwningBody(w->gameObject());
      w->body_ = rb ? rb->state_ : nullptr;
      if (w->body_) w->body_->wheels.push_back(w);
    }
    for (auto& b : bodies)
      if (b->needsRebuild) RebuildBody(*b);
    for (auto& b : bodies) UpdateActivation(*b);
  }

  // ----- per step polling -----

  void RefreshLayers() {
    bool matrixChanged = false;
    for (int i = 0; i < Layers::kCount; ++i) {
      LayerMask m = world.layers().CollisionMask(i);
      if (m != matrix[i]) matrixChanged = true;
      matrix[i] = m;
    }
    auto readd = [&](btCollisionObject* o) {
      // Re-adding lets the broadphase filter the object's pairs again.
      if (auto* rb = btRigidBody::upcast(o)) {
        dynamics.removeRigidBody(rb);
        dynamics.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // What it rests on may be gone now.
        if (!rb->isStaticOrKinematicObject()) rb->activate(true);
      } else {
        dynamics.removeCollisionObject(o);
        dynamics.addCollisionObject(o, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
      }
    };
    for (auto& c : colliders) {
      if (!c->inWorld) continue;
      int layer = c->owner->gameObject().layer();
      if (matrixChanged || layer != c->proxy.layer) {
        c->proxy.layer = layer;
        readd(c->object.get());
        SetStandaloneActivation(*c);
      }
    }
    for (auto& b : bodies) {
      if (!b->inWorld) continue;
      int layer = b->owner->gameObject().layer();
      if (matrixChanged || layer != b->proxy.layer) {
        b->proxy.layer = layer;
        readd(b->body.get());
        UpdateActivation(*b);
      }
    }
  }

  void PollBodies() {
    for (auto& bp : bodies) {
      BodyState& b = *bp;
      RigidBody& rb = *b.owner;
      if (rb.isKinematic != b.kinematic || rb.detectCollisions != b.detect ||
          std::memcmp(&rb.mass, &b.mass, sizeof(float)) != 0)
        b.needsRebuild = true;
      const Transform& t = rb.transform();
      for (ColliderState* c : b.children) {
        if (c->owner->isTrigger != c->builtTrigger) {
          topologyDirty = true;
          continue;
        }
        if (ChainVersion(c->owner->transform(), &t) != c->chain || !c->owner->Describe().SameAs(c->desc) ||
            !(c->owner->transform().lossyScale() == c->scale) || !SameMaterial(c->owner->material, c->material))
          b.needsRebuild = true;
      }
      if (b.needsRebuild) continue;
      if (rb.useGravity != b.gravity || rb.constraints != b.constraints ||
          (rb.collisionDetectionMode == CollisionDetectionMode::Continuous) != b.continuous ||
          b.gravityApplied != (b.gravity && !b.kinematic ? ToBt(owner.gravity_) : btVector3(0, 0, 0)))
        ApplySettings(b);
      // The game moved the object: carry the body along (a teleport for dynamic bodies).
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
    for (auto& bp : bodies)
      if (bp->needsRebuild) RebuildBody(*bp);
  }

  void PollStandalone() {
    for (auto& cp : colliders) {
      ColliderState& s = *cp;
      if (!s.inWorld) continue;
      Collider& c = *s.owner;
      if (c.isTrigger != s.builtTrigger) {
        topologyDirty = true;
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
        s.relative = RelativeToBody(s, *s.body);
        MoveStandalone(s, s.body->ObjectPose() * s.relative);
      } else {
        MoveStandalone(s, ShapePose(s));
      }
    }
  }

  // ----- the step -----

  static void PreTick(btDynamicsWorld* dw, btScalar h) {
    auto* self = static_cast<Impl*>(dw->getWorldUserInfo());
    self->BeforeSubstep(h);
  }

  void BeforeSubstep(float h) {
    float g = owner.gravity_.Length();
    for (auto& bp : bodies) {
      BodyState& b = *bp;
      if (!b.inWorld) continue;
      btRigidBody& body = *b.body;
      b.preVelocity = body.getLinearVelocity();
      b.preAngular = body.getAngularVelocity();
      if (b.kinematic) continue;
      if (!b.force.fuzzyZero()) body.applyCentralImpulse(b.force * h);
      if (!b.torque.fuzzyZero()) body.applyTorqueImpulse(b.torque * h);
      RigidBody& rb = *b.owner;
      if (rb.drag > 0) body.setLinearVelocity(body.getLinearVelocity() / (1.0f + rb.drag * h));
      if (rb.angularDrag > 0) body.setAngularVelocity(body.getAngularVelocity() / (1.0f + rb.angularDrag * h));
      if (!b.wheels.empty() && body.getActivationState() != ISLAND_SLEEPING)
        WheelSimulation::Step(dynamics, b, h, b.gravity ? g : 0.0f, world.layers().CollisionMask(b.proxy.layer));
    }
  }

  Vec3 PointVelocity(const ProxyInfo* info, const btVector3& p) const {
    if (!info || !info->body || !info->body->inWorld) return {};
    const BodyState& b = *info->body;
    if (b.kinematic) return FromBt(b.body->getVelocityInLocalPoint(p - b.body->getCenterOfMassPosition()));
    btVector3 r = p - b.body->getCenterOfMassPosition();
    return FromBt(b.preVelocity + b.preAngular.cross(r));
  }

  void ScanContacts() {
    touchingNext.clear();
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      int count = m->getNumContacts();
      if (count == 0) continue;
      ProxyInfo* ia = Info(m->getBody0());
      ProxyInfo* ib = Info(m->getBody1());
      if (!ia || !ib || ia->trigger || ib->trigger) continue;
      for (int j = 0; j < count; ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > kTouchDistance) continue;
        Collider* a = ColliderOf(m->getBody0(), pt.m_index0);
        Collider* b = ColliderOf(m->getBody1(), pt.m_index1);
        if (!a || !b) continue;
        PairKey key = Ordered(a, b);
        if (!touchingNext.insert(key).second) continue;
        if (touching.count(key)) continue;
        // A new touch: report it with every touching point of this manifold for the pair.
        PendingContact pc{a, b, {}, {}};
        Vec3 va = PointVelocity(ia, pt.getPositionWorldOnB());
        Vec3 vb = PointVelocity(ib, pt.getPositionWorldOnB());
        pc.relative = vb - va;
        for (int k = 0; k < count; ++k) {
          const btManifoldPoint& q = m->getContactPoint(k);
          if (q.getDistance() > kTouchDistance) continue;
          if (ColliderOf(m->getBody0(), q.m_index0) != a || ColliderOf(m->getBody1(), q.m_index1) != b) continue;
          pc.points.push_back({FromBt(q.getPositionWorldOnB()), FromBt(q.m_normalWorldOnB)});
        }
        pendingContacts.push_back(std::move(pc));
      }
    }
    std::swap(touching, touchingNext);
  }

  void CollectTriggers(std::vector<TriggerEvent>& events) {
    std::vector<PairKey> current;
    std::unordered_set<PairKey, PairHash> currentSet;
    int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
      btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
      ProxyInfo* ia = Info(m->getBody0());
      ProxyInfo* ib = Info(m->getBody1());
      if (!ia || !ib || (!ia->trigger && !ib->trigger)) continue;
      bool firstIsTrigger = ia->trigger;
      for (int j = 0; j < m->getNumContacts(); ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        if (pt.getDistance() > 0) continue;
        Collider* a = ColliderOf(m->getBody0(), pt.m_index0);
        Collider* b = ColliderOf(m->getBody1(), pt.m_index1);
        if (!a || !b) continue;
        PairKey key = firstIsTrigger ? PairKey{a, b} : PairKey{b, a};
        if (currentSet.insert(key).second) current.push_back(key);
      }
    }
    for (const PairKey& k : triggerPairs)
      if (!currentSet.count(k))
        events.push_back({TriggerEvent::Exit, const_cast<Collider*>(k.a), const_cast<Collider*>(k.b)});
    for (const PairKey& k : current)
      events.push_back({triggerSet.count(k) ? TriggerEvent::Stay : TriggerEvent::Enter, const_cast<Collider*>(k.a),
                        const_cast<Collider*>(k.b)});
    // Keep first-seen order: earlier pairs first, new ones after.
    std::vector<PairKey> ordered;
    for (const PairKey& k : triggerPairs)
      if (currentSet.count(k)) ordered.push_back(k);
    for (const PairKey& k : current)
      if (!triggerSet.count(k)) ordered.push_back(k);
    triggerPairs = std::move(ordered);
    triggerSet = std::move(currentSet);
  }

  // ----- reporting to components -----

  // The objects told about a collider's contacts: its own and its body's.
  static void Receivers(Collider& c, GameObject* out[2]) {
    out[0] = &c.gameObject();
    out[1] = nullptr;
    if (RigidBody* rb = c.attachedRigidbody())
      if (&rb->gameObject() != out[0]) out[1] = &rb->gameObject();
  }

  template <class Fn>
  static void Tell(Collider& c, Fn fn) {
    GameObject* targets[2];
    Receivers(c, targets);
    for (GameObject* o : targets) {
      if (!o) continue;
      std::vector<Component*> comps;
      for (auto& comp : o->components()) comps.push_back(comp.get());
      for (Component* comp : comps)
        if (comp->isActiveAndEnabled() && !comp->destroying()) fn(*comp);
    }
  }

  static bool Registered(const Collider* c) { return c->state_ != nullptr; }

  void DispatchTrigger(const TriggerEvent& e) {
    if (!Registered(e.trigger) || !Registered(e.other)) return;
    Collider& t = *e.trigger;
    Collider& o = *e.other;
    switch (e.kind) {
      case TriggerEvent::Enter:
        Tell(t, [&](Component& c) { c.OnTriggerEnter(o); });
        Tell(o, [&](Component& c) { c.OnTriggerEnter(t); });
        break;
      case TriggerEvent::Stay:
        Tell(t, [&](Component& c) { c.OnTriggerStay(o); });
        Tell(o, [&](Component& c) { c.OnTriggerStay(t); });
        break;
      case TriggerEvent::Exit:
        Tell(t, [&](Component& c) { c.OnTriggerExit(o); });
        Tell(o, [&](Component& c) { c.OnTriggerExit(t); });
        break;
    }
  }

  void DispatchContact(const PendingContact& pc) {
    if (!Registered(pc.a) || !Registered(pc.b)) return;
    auto side = [&](Collider& self, Collider& other, Vec3 rel, bool flip) {
      Contact ct;
      ct.collider = &other;
      ct.gameObject = &other.gameObject();
      ct.rigidbody = other.attachedRigidbody();
      ct.thisCollider = &self;
      ct.relativeVelocity = rel;
      for (const ContactPoint& p : pc.points) ct.contacts.push_back({p.point, flip ? -p.normal : p.normal});
      Tell(self, [&](Component& c) { c.OnContactBegin(ct); });
    };
    side(*pc.a, *pc.b, pc.relative, false);
    if (Registered(pc.a) && Registered(pc.b)) side(*pc.b, *pc.a, -pc.relative, true);
  }

  // A collider leaves: pairs it was in end now (exits once; nothing when the scene goes).
  void Forget(Collider& c) {
    std::vector<PairKey> exits;
    std::vector<PairKey> keep;
    for (const PairKey& k : triggerPairs) (k.a == &c || k.b == &c ? exits : keep).push_back(k);
    triggerPairs = std::move(keep);
    for (const PairKey& k : exits) triggerSet.erase(k);
    for (auto it = touching.begin(); it != touching.end();)
      it = (it->a == &c || it->b == &c) ? touching.erase(it) : std::next(it);
    if (unloading) return;
    for (const PairKey& k : exits) {
      Collider* t = const_cast<Collider*>(k.a);
      Collider* o = const_cast<Collider*>(k.b);
      Tell(*t, [&](Component& comp) { comp.OnTriggerExit(*o); });
      Tell(*o, [&](Component& comp) { comp.OnTriggerExit(*t); });
    }
  }
};

// ----- PhysicsWorld -----

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>(world, *this)) {
  impl_->dynamics.setGravity(ToBt(gravity_));
}

PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(Vec3 g) {
  gravity_ = g;
  impl_->dynamics.setGravity(ToBt(g));
  for (auto& b : impl_->bodies)
    if (b->body) {
      impl_->ApplyGravity(*b);
      b->body->activate(true);
    }
}

void PhysicsWorld::SetSubsteps(int n) { substeps_ = std::clamp(n, 1, 16); }

RigidBody* PhysicsWorld::OwningBody(const GameObject& object) {
  for (const Transform* t = &object.transform(); t; t = t->parent())
    for (auto& c : t->gameObject().components())
      if (auto* rb = dynamic_cast<RigidBody*>(c.get()))
        if (rb->isActiveAndEnabled() && !rb->destroying()) return rb;
  return nullptr;
}

int PhysicsWorld::bodyCount() const { return static_cast<int>(impl_->bodies.size()); }
int PhysicsWorld::colliderCount() const { return static_cast<int>(impl_->colliders.size()); }

void PhysicsWorld::AddCollider(Collider& c) {
  if (c.state_) return;
  auto s = std::make_unique<ColliderState>();
  s->owner = &c;
  s->index = impl_->colliders.size();
  c.state_ = s.get();
  impl_->colliders.push_back(std::move(s));
  impl_->topologyDirty = true;
}

void PhysicsWorld::RemoveCollider(Collider& c) {
  ColliderState* s = c.state_;
  if (!s) return;
  Impl& m = *impl_;
  m.RemoveStandalone(*s);
  BodyState* body = s->body;
  c.state_ = nullptr;
  size_t i = s->index;
  std::unique_ptr<ColliderState> keep = std::move(m.colliders[i]);
  if (i + 1 != m.colliders.size()) {
    m.colliders[i] = std::move(m.colliders.back());
    m.colliders[i]->index = i;
  }
  m.colliders.pop_back();
  if (body) {
    for (auto* v : {&body->children, &body->triggers}) v->erase(std::remove(v->begin(), v->end(), s), v->end());
    // The compound holds this collider's shape: rebuild it before the shape goes.
    if (body->inWorld)
      m.RebuildBody(*body);
    else
      body->needsRebuild = true;
  }
  m.Forget(c);
}

void PhysicsWorld::AddBody(RigidBody& b) {
  if (b.state_) return;
  auto s = std::make_unique<BodyState>();
  s->owner = &b;
  s->index = impl_->bodies.size();
  b.state_ = s.get();
  impl_->bodies.push_back(std::move(s));
  impl_->topologyDirty = true;
}

void PhysicsWorld::RemoveBody(RigidBody& b) {
  BodyState* s = b.state_;
  if (!s) return;
  Impl& m = *impl_;
  if (s->body) {
    b.pendingVelocity_ = FromBt(s->body->getLinearVelocity());
    b.pendingAngularVelocity_ = FromBt(s->body->getAngularVelocity());
  }
  m.RemoveBodyObject(*s);
  // Its colliders become static (or join a body further up) at the next sync; take them out
  // of the world now so no contact names a body that is gone.
  for (auto& c : m.colliders)
    if (c->body == s) {
      m.RemoveStandalone(*c);
      c->body = nullptr;
      c->mode = ColliderState::Mode::Unassigned;
    }
  for (WheelCollider* w : s->wheels) w->body_ = nullptr;
  b.state_ = nullptr;
  size_t i = s->index;
  std::unique_ptr<BodyState> keep = std::move(m.bodies[i]);
  if (i + 1 != m.bodies.size()) {
    m.bodies[i] = std::move(m.bodies.back());
    m.bodies[i]->index = i;
  }
  m.bodies.pop_back();
  m.topologyDirty = true;
}

void PhysicsWorld::AddWheel(WheelCollider& w) {
  if (std::find(impl_->wheels.begin(), impl_->wheels.end(), &w) != impl_->wheels.end()) return;
  impl_->wheels.push_back(&w);
  impl_->topologyDirty = true;
}

void PhysicsWorld::RemoveWheel(WheelCollider& w) {
  auto& ws = impl_->wheels;
  ws.erase(std::remove(ws.begin(), ws.end(), &w), ws.end());
  if (w.body_) {
    auto& bw = w.body_->wheels;
    bw.erase(std::remove(bw.begin(), bw.end(), &w), bw.end());
  }
  w.body_ = nullptr;
  w.grounded_ = false;
  impl_->topologyDirty = true;
}

void PhysicsWorld::SyncTopology() {
  if (impl_->topologyDirty) impl_->ResolveTopology();
}

void PhysicsWorld::RebuildNow(RigidBody& b) {
  if (b.state_) impl_->RebuildBody(*b.state_);
}

void PhysicsWorld::SceneUnloading() { impl_->unloading = true; }
void PhysicsWorld::SceneLoaded() { impl_->unloading = false; }

void PhysicsWorld::FixedStep(float dt) {
  Impl& m = *impl_;
  m.unloading = false;
  if (dt <= 0) return;
  SyncTopology();
  m.RefreshLayers();
  m.PollBodies();
  m.PollStandalone();
  SyncTopology();  // trigger switches found while polling

  // Kinematic targets, wheel mounts and the pose before the step.
  for (auto& bp : m.bodies) {
    BodyState& b = *bp;
    if (!b.inWorld) continue;
    const Transform& t = b.owner->transform();
    b.owner->previousPosition_ = t.position();
    b.owner->previousRotation_ = t.rotation();
    if (b.kinematic) {
      b.kinematicFrom = b.body->getWorldTransform();
      b.kinematicTo = Pose(t.position(), t.rotation()) * btTransform(btQuaternion::getIdentity(), ToBt(b.com));
    }
    for (WheelCollider* w : b.wheels) WheelSimulation::UpdateMount(*w, t);
    if (!b.wheels.empty()) WheelSimulation::UpdateSprungMasses(b);
  }

  const int n = substeps_;
  const float h = dt / n;
  m.substep = h;
  for (int i = 0; i < n; ++i) {
    float f = static_cast<float>(i + 1) / n;
    for (auto& bp : m.bodies) {
      BodyState& b = *bp;
      if (!b.inWorld || !b.kinematic) continue;
      btTransform pose;
      pose.setOrigin(b.kinematicFrom.getOrigin().lerp(b.kinematicTo.getOrigin(), f));
      pose.setRotation(b.kinematicFrom.getRotation().slerp(b.kinematicTo.getRotation(), f));
      b.body->setWorldTransform(pose);
    }
    for (auto& bp : m.bodies)
      if (bp->inWorld)
        for (ColliderState* c : bp->triggers)
          if (c->inWorld) m.MoveStandalone(*c, bp->ObjectPose() * c->relative);
    m.dynamics.stepSimulation(h, 0, h);
    m.ScanContacts();
  }

  // Kinematic bodies' wheels follow them (they were moved to their objects' poses above).
  for (auto& bp : m.bodies) {
    BodyState& b = *bp;
    if (b.inWorld && b.kinematic && !b.wheels.empty())
      WheelSimulation::FollowKinematic(m.dynamics, b, dt, world_.layers().CollisionMask(b.proxy.layer));
  }

  // Write dynamic bodies back to their objects.
  for (auto& bp : m.bodies) {
    BodyState& b = *bp;
    b.force.setZero();
    b.torque.setZero();
    if (!b.inWorld || b.kinematic) continue;
    btTransform pose = b.ObjectPose();
    Transform& t = b.owner->transform();
    t.SetPositionAndRotation(FromBt(pose.getOrigin()), FromBt(pose.getRotation()));
    b.chain = ChainVersion(t);
    // Children of the body moved with it: their relative chains are unchanged.
  }

  std::vector<TriggerEvent> triggerEvents;
  m.CollectTriggers(triggerEvents);
  std::vector<PendingContact> contacts = std::move(m.pendingContacts);
  m.pendingContacts.clear();
  for (const PendingContact& pc : contacts) m.DispatchContact(pc);
  for (const TriggerEvent& e : triggerEvents) m.DispatchTrigger(e);
}

// ----- queries -----

namespace {
constexpr float kLongestRay = 1e5f;

bool PrepareRay(Vec3 origin, Vec3& direction, float& maxDistance) {
  float len = direction.Length();
  if (!(len > 1e-9f) || !std::isfinite(len) || !(maxDistance > 0)) return false;
  if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z)) return false;
  direction = direction / len;
  maxDistance = std::min(maxDistance, kLongestRay);
  return true;
}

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

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance, LayerMask mask,
                           QueryTriggers triggers) {
  if (!PrepareRay(origin, direction, maxDistance)) return false;
  SyncTopology();
  RayQuery q;
  q.mask = mask;
  q.hitTriggers = triggers == QueryTriggers::Collide;
  impl_->dynamics.rayTest(ToBt(origin), ToBt(origin + direction * maxDistance), q);
  if (q.hits.empty()) return false;
  hit = MakeHit(q.hits[0], origin, direction, maxDistance);
  return true;
}

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, QueryTriggers triggers) {
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, mask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask,
                                                 QueryTriggers triggers) {
  std::vector<RaycastHit> out;
  if (!PrepareRay(origin, direction, maxDistance)) return out;
  SyncTopology();
  RayQuery q;
  q.mask = mask;
  q.hitTriggers = triggers == QueryTriggers::Collide;
  q.all = true;
  impl_->dynamics.rayTest(ToBt(origin), ToBt(origin + direction * maxDistance), q);
  for (const auto& h : q.hits) out.push_back(MakeHit(h, origin, direction, maxDistance));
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
    ProxyInfo* info = Info(static_cast<btCollisionObject*>(proxy->m_clientObject));
    if (!info || !((mask >> info->layer) & 1u)) return false;
    if (ignore && info->body == ignore) return false;
    return hitTriggers || !info->trigger;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    const btCollisionObject* o = r.m_hitCollisionObject;
    int part = (r.m_localShapeInfo && !Info(o)->collider) ? r.m_localShapeInfo->m_triangleIndex : -1;
    // A collider the sphere starts in is behind or around it, not ahead: Bullet reports it at
    // distance 0, which would hide everything the cast is meant to find.
    if (skip && std::find(skip->begin(), skip->end(), ColliderOf(o, part)) != skip->end()) return m_closestHitFraction;
    m_closestHitFraction = r.m_hitFraction;
    object = o;
    child = part;
    normal = normalInWorldSpace ? r.m_hitNormalLocal : object->getWorldTransform().getBasis() * r.m_hitNormalLocal;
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
    ProxyInfo* info = Info(static_cast<btCollisionObject*>(proxy->m_clientObject));
    if (!info || !((mask >> info->layer) & 1u)) return false;
    return hitTriggers || !info->trigger;
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int indexA,
                           const btCollisionObjectWrapper* b, int, int indexB) override {
    if (cp.getDistance() > 0) return 0;
    bool selfIsA = a->getCollisionObject() == self;
    const btCollisionObject* other = selfIsA ? b->getCollisionObject() : a->getCollisionObject();
    // Wrappers of compound children carry the child index of their part.
    Collider* c = ColliderOf(other, selfIsA ? indexB : indexA);
    if (c && std::find(found.begin(), found.end(), c) == found.end()) found.push_back(c);
    return 0;
  }
};
}  // namespace

bool PhysicsWorld::SphereCast(Vec3 origin, float radius, Vec3 direction, RaycastHit& hit, float maxDistance,
                              LayerMask mask, QueryTriggers triggers, const RigidBody* ignoreBody) {
  if (!PrepareRay(origin, direction, maxDistance) || !(radius > 0)) return false;
  SyncTopology();
  std::vector<Collider*> inside = OverlapSphere(origin, radius, mask, triggers);
  btSphereShape sphere(radius);
  SweepQuery q;
  q.mask = mask;
  q.hitTriggers = triggers == QueryTriggers::Collide;
  q.ignore = ignoreBody ? ignoreBody->state_ : nullptr;
  q.skip = &inside;
  btTransform from(btQuaternion::getIdentity(), ToBt(origin));
  btTransform to(btQuaternion::getIdentity(), ToBt(origin + direction * maxDistance));
  impl_->dynamics.convexSweepTest(&sphere, from, to, q, 0);
  if (!q.hasHit() || !q.object) return false;
  hit = RaycastHit{};
  hit.distance = q.m_closestHitFraction * maxDistance;
  hit.point = FromBt(q.point);
  hit.normal = q.normal.fuzzyZero() ? -direction : FromBt(q.normal.normalized());
  hit.collider = ColliderOf(q.object, q.child);
  hit.gameObject = hit.collider ? &hit.collider->gameObject() : nullptr;
  hit.rigidbody = hit.collider ? hit.collider->attachedRigidbody() : nullptr;
  return true;
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 center, float radius, LayerMask mask, QueryTriggers triggers) {
  SyncTopology();
  if (!(radius > 0)) return {};
  btSphereShape sphere(radius);
  btCollisionObject probe;
  probe.setCollisionShape(&sphere);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
  OverlapQuery q;
  q.mask = mask;
  q.hitTriggers = triggers == QueryTriggers::Collide;
  q.self = &probe;
  impl_->dynamics.contactTest(&probe, q);
  return q.found;
}

KERB_REGISTER_MODULE(PhysicsWorld, ModuleRank::kPhysics)

}  // namespace kerb
