// An obstacle that counts each hit of the player's vehicle (at most once per 3 s) and fails
// the level on the fourth: the controls vanish and the vehicle freezes.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class ParkingManager;

class CollisionItem : public Component {
  KERB_COMPONENT(CollisionItem)

 public:
  static constexpr float kCooldownSeconds = 3.0f;

  Ref<ParkingManager> triggerManager;  // found at start through the tag "Manager"
  bool CanCollid = false;               // cooling down after a counted hit

  static void Reflect(ClassBuilder<CollisionItem>& c);

  // The cooldown: clears CanCollid after 3 s of game time.
  Routine CanCollids();
  // A hit by `other` (the object of the body or collider that touched).
  void Hit(const GameObject& other);

  void OnStart() override;
  void OnContactBegin(const Contact& contact) override;
};

}  // namespace kerb
