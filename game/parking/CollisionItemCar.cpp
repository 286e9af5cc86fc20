// Parked cars that count hits and blink.
#include "game/parking/CollisionItemCar.h"

#include "engine/audio/AudioSource.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

KERB_REGISTER_COMPONENT(CollisionItemCar)

void CollisionItemCar::Reflect(ClassBuilder<CollisionItemCar>& c) {
  ReflectCounter(c);
  c.Field("AlarmLights", &CollisionItemCar::AlarmLights).Field("AlarmDelay", &CollisionItemCar::AlarmDelay);
}

void CollisionItemCar::OnCountedHit() {
  StartRoutine(CarAlarm());
  if (auto* alarm = GetComponent<AudioSource>()) alarm->Play();
}

Routine CollisionItemCar::CarAlarm() {
  ++alarms_;
  // A zero or negative delay would switch forever within one frame.
  const double delay = AlarmDelay > 0.001f ? AlarmDelay : 0.001;
  for (;;) {
    for (const Ref<Light>& light : AlarmLights)
      if (Light* l = light.get()) l->SetEnabled(!l->enabled());
    co_await Wait(delay);
  }
}

}  // namespace kerb
