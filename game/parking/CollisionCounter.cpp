// The counted-hit rule of the collision items.
#include "game/parking/CollisionCounter.h"

#include "engine/audio/AudioSource.h"
#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"

namespace kerb {

// Turns a physics contact into a counted hit: OnContactBegin finds the touching object, and Hit
// drops it while CanCollid is set.
void CollisionCounter::OnStart() { triggerManager = level::FindManager(world(), Class().name.c_str()); }

void CollisionCounter::OnContactBegin(const Contact& contact) {
  if (GameObject* other = level::ContactObject(contact)) Hit(*other);
}

void CollisionCounter::Hit(const GameObject& other) {
  if (!other.CompareTag("Player") || CanCollid) return;
  ParkingManager* m = level::CountingManager(triggerManager);
  if (!m) return;
  // The count lives on the manager, so hits on different items that share it add up to the failing
  // one.
  ++m->CollisionCount;
  if (AudioSource* alarm = m->AlarmSound.get()) alarm->Play();
  OnCountedHit();
  CanCollid = true;
  StartRoutine(CanCollids());
  level::Write(m->CollistionCountText, std::to_string(m->CollisionCount));
  if (m->CollisionCount >= kFailingHit) {
    level::Show(m->FailedMenu, true);
    OnLevelFailed(*m);
    // Comes last because the failed screen and OnLevelFailed still use the manager.
    m->Remove();
  }
}

Routine CollisionCounter::CanCollids() {
  co_await Wait(kCooldownSeconds);
  CanCollid = false;
}

}  // namespace kerb
