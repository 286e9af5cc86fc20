// Contacts that begin between solid colliders, and trigger overlaps that begin, stay and end:
// found from Bullet's manifolds during the fixed step and told to the components after it.
// Only the physics module's sources include this (and Bullet).
#pragma once

#include <unordered_set>
#include <vector>

#include "engine/physics/PhysicsInternal.h"

namespace kerb {

class ContactEvents {
 public:
  // After each internal step: the touches that began, with their points and relative velocity.
  void Scan(btCollisionDispatcher& dispatcher);
  // At the end of the fixed step: which trigger overlaps began, stayed or ended, then every
  // contact and trigger event of the step told to the components of the objects involved.
  void Dispatch(btCollisionDispatcher& dispatcher);
  // A collider leaves the world: the pairs it was in end now, and its triggers' partners get
  // one exit each unless `tell` is false (the scene is going).
  void Forget(Collider& c, bool tell);

 private:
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
  struct PendingContact {
    Collider* a;
    Collider* b;
    Vec3 relative;                     // b's velocity minus a's at the contact
    std::vector<ContactPoint> points;  // normals from b towards a
  };
  struct TriggerEvent {
    enum Kind { Enter, Stay, Exit } kind;
    Collider* trigger;
    Collider* other;
  };

  // Still in the physics world (a component told earlier in the step may have removed it).
  static bool Registered(const Collider* c);
  static PairKey Ordered(const Collider* a, const Collider* b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }
  void CollectTriggers(btCollisionDispatcher& dispatcher, std::vector<TriggerEvent>& events);
  static void DispatchTrigger(const TriggerEvent& e);
  static void DispatchContact(const PendingContact& pc);

  std::unordered_set<PairKey, PairHash> touching_, touchingNext_;
  std::vector<PendingContact> pendingContacts_;
  std::vector<PairKey> triggerPairs_;  // (trigger, other), in the order they began
  std::unordered_set<PairKey, PairHash> triggerSet_;
};

}  // namespace kerb
