// Shared steps of the parking level's components.
#include "game/parking/LevelUtil.h"

#include <algorithm>

#include "engine/physics/RigidBody.h"
#include "game/parking/ParkingManager.h"

namespace kerb::level {

// Helpers that let the parking components carry on when a reference is unassigned or a tagged
// object is absent. The screen and text helpers skip an empty reference silently, while a missing
// player or manager is logged. CountingManager builds on Live, adding the test that the level is
// still open. StepCountdown keeps no state of its own, so the caller must own the minutes and
// seconds and pass the same pair every frame.
void Show(const Ref<GameObject>& object, bool on) {
  if (GameObject* o = object.get()) o->SetActive(on);
}

void Write(const Ref<UIText>& label, const std::string& text) {
  if (UIText* t = label.get()) t->SetText(text);
}

void ShowObjectOf(const Ref<UIText>& label, bool on) {
  if (UIText* t = label.get()) t->gameObject().SetActive(on);
}

void FreezePlayer(World& world) {
  GameObject* player = world.FindWithTag("Player");
  if (!player) {
    Log::Warning("Parking level: no object tagged Player to stop");
    return;
  }
  if (auto* body = player->GetComponent<RigidBody>()) {
    body->isKinematic = true;
  } else {
    Log::Warning("Parking level: the Player object '{}' has no RigidBody to stop", player->name());
  }
}

ParkingManager* FindManager(World& world, const char* who) {
  GameObject* o = world.FindWithTag("Manager");
  ParkingManager* m = o ? o->GetComponent<ParkingManager>() : nullptr;
  if (!m) Log::Warning("{}: no object tagged Manager with a ParkingManager in the scene", who);
  return m;
}

ParkingManager* Live(const Ref<ParkingManager>& manager) {
  ParkingManager* m = manager.get();
  return (m && !m->destroying() && !m->removed()) ? m : nullptr;
}

ParkingManager* CountingManager(const Ref<ParkingManager>& manager) {
  ParkingManager* m = Live(manager);
  return (m && !m->LevelOver()) ? m : nullptr;
}

CountdownStep StepCountdown(float& minutes, float& seconds, float deltaTime) {
  if (seconds > 0) {
    seconds = std::max(0.0f, seconds - deltaTime);
    return CountdownStep::Counting;
  }
  // Reached on the frame after the seconds hit 0: 1 min 0 s becomes 0 min 59 s, without
  // subtracting this frame's time. With less than a minute left, the 59 is overwritten by 0 below.
  seconds = 59.0f;
  if (minutes >= 1) {
    minutes -= 1;
    return CountdownStep::NextMinute;
  }
  minutes = 0;
  seconds = 0;
  return CountdownStep::AtZero;
}

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  if (value < 10) text.insert(text.begin(), '0');
  return text;
}

GameObject* ContactObject(const Contact& contact) {
  if (contact.rigidbody) return &contact.rigidbody->gameObject();
  return contact.gameObject;
}

}  // namespace kerb::level
