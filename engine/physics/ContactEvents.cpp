// Contact and trigger events from Bullet's manifolds, told to the components involved.
#include "engine/physics/ContactEvents.h"

namespace kerb {

namespace {

// A contact point counts as touching this close; farther points are Bullet's look-ahead.
constexpr float kTouchDistance = 0.005f;

// The velocity of the body at `p` at the start of the substep, before the solver parted them.
Vec3 PointVelocity(const ProxyInfo* info, const btVector3& p) {
  // A side without a body in the world counts as standing still.
  if (!info || !info->body || !info->body->inWorld) return {};
  const BodyState& b = *info->body;
  if (b.kinematic) return FromBt(b.body->getVelocityInLocalPoint(p - b.body->getCenterOfMassPosition()));
  // The solver has already changed a dynamic body's velocity when Scan runs, so the values saved
  // beforehand are used. Spin adds angular x r: (0, 0, 2) at r = (1, 0, 0) adds (0, 2, 0).
  btVector3 r = p - b.body->getCenterOfMassPosition();
  return FromBt(b.preVelocity + b.preAngular.cross(r));
}

// The objects told about a collider's contacts: its own and its body's.
void Receivers(Collider& c, GameObject* out[2]) {
  out[0] = &c.gameObject();
  out[1] = nullptr;
  if (RigidBody* rb = c.attachedRigidbody())
    if (&rb->gameObject() != out[0]) out[1] = &rb->gameObject();
}

template <class Fn>
void Tell(Collider& c, Fn fn) {
  GameObject* targets[2];
  Receivers(c, targets);
  for (GameObject* o : targets) {
    if (!o) continue;
    // The list is copied because a callback may add or remove components while it is being walked.
    // The state check comes right before each call, so a component disabled by an earlier callback
    // is skipped.
    std::vector<Component*> comps;
    for (auto& comp : o->components()) comps.push_back(comp.get());
    for (Component* comp : comps)
      if (comp->isActiveAndEnabled() && !comp->destroying()) fn(*comp);
  }
}

}  // namespace

// Reads through the pointer, so c must still be a live object.
bool ContactEvents::Registered(const Collider* c) { return c->state_ != nullptr; }

// Reports a pair only in the scan where it starts touching: touching in scans 1, 2 and 4 but not 3
// gives reports in 1 and 4.
void ContactEvents::Scan(btCollisionDispatcher& dispatcher) {
  touchingNext_.clear();
  int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    int count = m->getNumContacts();
    if (count == 0) continue;
    ProxyInfo* ia = ProxyOf(m->getBody0());
    ProxyInfo* ib = ProxyOf(m->getBody1());
    if (!ia || !ib || ia->trigger || ib->trigger) continue;
    for (int j = 0; j < count; ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      if (pt.getDistance() > kTouchDistance) continue;
      Collider* a = ColliderOf(m->getBody0(), pt.m_index0);
      Collider* b = ColliderOf(m->getBody1(), pt.m_index1);
      if (!a || !b) continue;
      // Ordering by address gives a pair the same key whichever body Bullet lists first. The
      // insert fails for a pair already seen in this scan through another point or manifold.
      PairKey key = Ordered(a, b);
      if (!touchingNext_.insert(key).second) continue;
      if (touching_.count(key)) continue;
      // A new touch: report it with every touching point of this manifold for the pair.
      PendingContact pc{a, b, {}, {}};
      Vec3 va = PointVelocity(ia, pt.getPositionWorldOnB());
      Vec3 vb = PointVelocity(ib, pt.getPositionWorldOnB());
      pc.relative = vb - va;
      for (int k = 0; k < count; ++k) {
        const btManifoldPoint& q = m->getContactPoint(k);
        if (q.getDistance() > kTouchDistance) continue;
        // One manifold can hold points of several collider pairs when a body has more than one
        // collider, so only this pair's points are taken.
        if (ColliderOf(m->getBody0(), q.m_index0) != a || ColliderOf(m->getBody1(), q.m_index1) != b) continue;
        pc.points.push_back({FromBt(q.getPositionWorldOnB()), FromBt(q.m_normalWorldOnB)});
      }
      pendingContacts_.push_back(std::move(pc));
    }
  }
  // Pairs not seen in this scan drop out here, which lets them count as new when they touch again.
  std::swap(touching_, touchingNext_);
}

// Compares the overlaps found now with the stored ones. With P, Q, R stored and R, S, P found, the
// events are exit Q, stay R, enter S, stay P, and the stored order becomes P, R, S.
void ContactEvents::CollectTriggers(btCollisionDispatcher& dispatcher, std::vector<TriggerEvent>& events) {
  std::vector<PairKey> current;
  std::unordered_set<PairKey, PairHash> currentSet;
  int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
    ProxyInfo* ia = ProxyOf(m->getBody0());
    ProxyInfo* ib = ProxyOf(m->getBody1());
    if (!ia || !ib || (!ia->trigger && !ib->trigger)) continue;
    bool firstIsTrigger = ia->trigger;
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Triggers need a distance of zero or less, without the tolerance solid contacts get.
      if (pt.getDistance() > 0) continue;
      Collider* a = ColliderOf(m->getBody0(), pt.m_index0);
      Collider* b = ColliderOf(m->getBody1(), pt.m_index1);
      if (!a || !b) continue;
      PairKey key = firstIsTrigger ? PairKey{a, b} : PairKey{b, a};
      if (currentSet.insert(key).second) current.push_back(key);
    }
  }
  for (const PairKey& k : triggerPairs_)
    if (!currentSet.count(k))
      events.push_back({TriggerEvent::Exit, const_cast<Collider*>(k.a), const_cast<Collider*>(k.b)});
  for (const PairKey& k : current)
    events.push_back({triggerSet_.count(k) ? TriggerEvent::Stay : TriggerEvent::Enter, const_cast<Collider*>(k.a),
                      const_cast<Collider*>(k.b)});
  // Keep first-seen order: earlier pairs first, new ones after.
  std::vector<PairKey> ordered;
  for (const PairKey& k : triggerPairs_)
    if (currentSet.count(k)) ordered.push_back(k);
  for (const PairKey& k : current)
    if (!triggerSet_.count(k)) ordered.push_back(k);
  // The stored pairs and set are replaced only now, because the loops above still compare against
  // the previous step.
  triggerPairs_ = std::move(ordered);
  triggerSet_ = std::move(currentSet);
}

void ContactEvents::DispatchTrigger(const TriggerEvent& e) {
  // Forget sends the exits for a collider that leaves during delivery, so a queued Enter or Stay
  // must not follow them.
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

void ContactEvents::DispatchContact(const PendingContact& pc) {
  if (!Registered(pc.a) || !Registered(pc.b)) return;
  // Each side sees the contact from its own view: the relative velocity is the other's minus its
  // own, and the normals point towards itself. Stored normals point from b to a, so b's side flips
  // them.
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
  // Checked again because a component told on the first side may have removed either collider.
  if (Registered(pc.a) && Registered(pc.b)) side(*pc.b, *pc.a, -pc.relative, true);
}

void ContactEvents::Forget(Collider& c, bool tell) {
  std::vector<PairKey> exits;
  std::vector<PairKey> keep;
  for (const PairKey& k : triggerPairs_) (k.a == &c || k.b == &c ? exits : keep).push_back(k);
  triggerPairs_ = std::move(keep);
  // The pairs leave the stored state before any component is told, so a callback that removes
  // another collider cannot cause the same exit to be sent twice.
  for (const PairKey& k : exits) triggerSet_.erase(k);
  // Solid touches end without an event; a collider that comes back reports its touches as new.
  for (auto it = touching_.begin(); it != touching_.end();)
    it = (it->a == &c || it->b == &c) ? touching_.erase(it) : std::next(it);
  if (!tell) return;
  for (const PairKey& k : exits) {
    Collider* t = const_cast<Collider*>(k.a);
    Collider* o = const_cast<Collider*>(k.b);
    Tell(*t, [&](Component& comp) { comp.OnTriggerExit(*o); });
    Tell(*o, [&](Component& comp) { comp.OnTriggerExit(*t); });
  }
}

void ContactEvents::Dispatch(btCollisionDispatcher& dispatcher) {
  std::vector<TriggerEvent> triggerEvents;
  // Overlaps are gathered before any callback runs, since callbacks can change the world the
  // manifolds describe.
  CollectTriggers(dispatcher, triggerEvents);
  // The queue holds the touches of every Scan since the last Dispatch. Moving it to a local keeps
  // the loop independent of the member while components run.
  std::vector<PendingContact> contacts = std::move(pendingContacts_);
  pendingContacts_.clear();
  for (const PendingContact& pc : contacts) DispatchContact(pc);
  for (const TriggerEvent& e : triggerEvents) DispatchTrigger(e);
}

}  // namespace kerb
