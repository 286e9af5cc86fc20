// A parked car that counts hits like an obstacle, blinks its alarm lights and sounds its own
// alarm; its fourth hit fails the level but leaves the vehicle drivable.
#pragma once

#include <vector>

#include "engine/graphics/Light.h"
#include "game/parking/CollisionCounter.h"

namespace kerb {

class CollisionItemCar : public CollisionCounter {
  KERB_COMPONENT(CollisionItemCar)

 public:
  std::vector<Ref<Light>> AlarmLights;
  float AlarmDelay = 1.0f;

  static void Reflect(ClassBuilder<CollisionItemCar>& c);

  // Switches every alarm light over, then waits AlarmDelay, for as long as the car exists.
  Routine CarAlarm();
  // Blinking routines running (one more per counted hit).
  int alarmsRunning() const { return alarms_; }

 protected:
  void OnCountedHit() override;

 private:
  int alarms_ = 0;
};

}  // namespace kerb
