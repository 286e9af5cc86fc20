// An obstacle that counts each hit of the player's vehicle (at most once per 3 s) and fails
// the level on the fourth: the controls vanish and the vehicle freezes.
#pragma once

#include "game/parking/CollisionCounter.h"

namespace kerb {

class CollisionItem : public CollisionCounter {
  KERB_COMPONENT(CollisionItem)

 public:
  static void Reflect(ClassBuilder<CollisionItem>& c);

 protected:
  void OnLevelFailed(ParkingManager& m) override;
};

}  // namespace kerb
