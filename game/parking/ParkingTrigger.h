// One of the four corner volumes of a parking place: set while the vehicle's body or trailer
// is inside it.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class ParkingManager;

class ParkingTrigger : public Component {
  KERB_COMPONENT(ParkingTrigger)

 public:
  int tNum = 0;  // 1..4 selects t0..t3; any other value leaves the volume inert
  Ref<ParkingManager> tManager;

  static void Reflect(ClassBuilder<ParkingTrigger>& c);

  // What the trigger hooks do with the collider's object.
  void Stay(const GameObject& other);
  void Leave(const GameObject& other);

  void OnTriggerStay(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  bool* Flag() const;
};

}  // namespace kerb
