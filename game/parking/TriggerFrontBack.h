// The volume at the front end or the back end of a parking place: set while the vehicle's
// nose ("Front") or tail ("Back") collider is inside the right one.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class ParkingManager;

enum class TriggerType { Front = 0, Back = 1 };
KERB_ENUM_NAMES(TriggerType, {"Front", 0}, {"Back", 1})

class TriggerFrontBack : public Component {
  KERB_COMPONENT(TriggerFrontBack)

 public:
  Ref<ParkingManager> manager;
  TriggerType triggerType = TriggerType::Front;  // any value but Front acts as Back

  static void Reflect(ClassBuilder<TriggerFrontBack>& c);

  void Enter(const GameObject& other) { Set(other, true); }
  void Leave(const GameObject& other) { Set(other, false); }

  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  void Set(const GameObject& other, bool inside);
};

}  // namespace kerb
