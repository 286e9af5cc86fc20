// The counted-hit rule that obstacles and parked cars share: hits of the player's vehicle only,
// one per item per 3 s of game time, and the level failed on the fourth.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class ParkingManager;

// Not a component of its own: CollisionItem and CollisionItemCar derive from it and add what
// their hits do beyond the count (a parked car's alarm, an obstacle stopping the vehicle).
class CollisionCounter : public Component {
 public:
  static constexpr float kCooldownSeconds = 3.0f;
  // The count at which a hit fails the level.
  static constexpr int kFailingHit = 4;

  Ref<ParkingManager> triggerManager;  // found at start through the tag "Manager"
  bool CanCollid = false;               // cooling down after a counted hit

  // The cooldown: clears CanCollid after 3 s of game time.
  Routine CanCollids();
  // A hit by `other` (the object of the body or collider that touched).
  void Hit(const GameObject& other);

  void OnStart() override;
  void OnContactBegin(const Contact& contact) override;

 protected:
  template <class C>
  static void ReflectCounter(ClassBuilder<C>& c) {
    c.Field("triggerManager", &CollisionCounter::triggerManager).Field("CanCollid", &CollisionCounter::CanCollid);
  }

  // A counted hit, after the count has gone up and before the cooldown starts.
  virtual void OnCountedHit() {}
  // The failing hit, after the failed screen is shown and before the manager goes.
  virtual void OnLevelFailed(ParkingManager&) {}
};

}  // namespace kerb
