// A parked car that counts hits like an obstacle, blinks its alarm lights and sounds its own
// alarm; its fourth hit fails the level but leaves the vehicle drivable.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/Light.h"

namespace kerb {

class ParkingManager;

class CollisionItemCar : public Component {
  KERB_COMPONENT(CollisionItemCar)

 public:
  static constexpr float kCooldownSeconds = 3.0f;

  Ref<ParkingManager> triggerManager;
  bool CanCollid = false;
  std::vector<Ref<Light>> AlarmLights;
  float AlarmDelay = 1.0f;

  static void Reflect(ClassBuilder<CollisionItemCar>& c);

  Routine CanCollids();
  // Switches every alarm light over, then waits AlarmDelay, for as long as the car exists.
  Routine CarAlarm();
  void Hit(const GameObject& other);
  // Blinking routines running (one more per counted hit).
  int alarmsRunning() const { return alarms_; }

  void OnStart() override;
  void OnContactBegin(const Contact& contact) override;

 private:
  int alarms_ = 0;
};

}  // namespace kerb
