// Parked cars that count hits and blink.
#include "game/parking/CollisionItemCar.h"

#include "engine/audio/AudioSource.h"
#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

KERB_REGISTER_COMPONENT(CollisionItemCar)

void CollisionItemCar::Reflect(ClassBuilder<CollisionItemCar>& c) {
  c.Field("triggerManager", &CollisionItemCar::triggerManager)
      .Field("CanCollid", &CollisionItemCar::CanCollid)
      .Field("AlarmLights", &CollisionItemCar::AlarmLights)
      .Field("AlarmDelay", &CollisionItemCar::AlarmDelay);
}

void CollisionItemCar::OnStart() { triggerManager = level::FindManager(world(), "CollisionItemCar"); }

void CollisionItemCar::OnContactBegin(const Contact& contact) {
  if (GameObject* other = level::ContactObject(contact)) Hit(*other);
}

void CollisionItemCar::Hit(const GameObject& other) {
  if (!other.CompareTag("Player") || CanCollid) return;
  ParkingManager* m = level::CountingManager(triggerManager);
  if (!m) return;
  level::CountHit(*m);
  StartRoutine(CarAlarm());
  if (auto* alarm = GetComponent<AudioSource>()) alarm->Play();
  CanCollid = true;
  StartRoutine(CanCollids());
  level::Write(m->CollistionCountText, std::to_string(m->CollisionCount));
  if (m->CollisionCount >= 4) {
    level::Show(m->FailedMenu, true);
    m->Remove();
  }
}

Routine CollisionItemCar::CanCollids() {
  co_await Wait(kCooldownSeconds);
  CanCollid = false;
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
