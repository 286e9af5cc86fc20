// A traffic car whose tick has nothing to do is left alone by the manager: the same drive with
// every car ticked every frame, hits, damage, lights and a knock-off included, must come out
// the same, and each of those must wake the car.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "AICarTestScene.h"

namespace kerb::test {
namespace {

// What a player could see of one car on one frame.
struct CarState {
  Vec3 position;
  Quat rotation;
  float health = 0;
  bool destroyed = false;
  bool onRoad = false;
  Vec3 lightsOn, lightsOff;
  bool burning = false;
  bool operator==(const CarState&) const = default;
};

struct Drive {
  std::vector<std::vector<CarState>> frames;
  int framesWithACarAtRest = 0;
  std::vector<bool> everAtRest;
};

constexpr int kFrames = 720;

// Three cars near the player; `events` by frame, run before that frame's step. With
// `tickEveryCar` no car counts as at rest, so every car is ticked every frame.
Drive RunDrive(bool tickEveryCar, const std::map<int, std::function<void(AICarTestScene&)>>& events) {
  Drive out;
  AICarTestScene s;
  for (float p : {0.3f, 0.4f, 0.5f}) s.SpawnCar(p);
  out.everAtRest.assign(s.mgr->CarObjects.size(), false);
  for (int f = 0; f < kFrames; ++f) {
    if (auto e = events.find(f); e != events.end()) e->second(s);
    if (tickEveryCar)
      for (auto& car : s.mgr->CarObjects) car.HandlerAtRest = false;
    s.world.Step(1.0f / 60.0f);
    std::vector<CarState> now;
    bool anyAtRest = false;
    for (size_t i = 0; i < s.mgr->CarObjects.size(); ++i) {
      VehicleTrafficData& car = s.mgr->CarObjects[i];
      AICarHandler* h = car.CarHandler.get();
      if (!h) continue;
      anyAtRest = anyAtRest || car.HandlerAtRest;
      if (car.HandlerAtRest) out.everAtRest[i] = true;
      now.push_back({h->transform().position(), h->transform().rotation(), h->VehicleHealth, h->IsDestroyed,
                     car.IsOnRoad, h->HazardsActiveTransform->transform().localPosition(),
                     h->HazardsDisabledTrasform->transform().localPosition(),
                     h->BurningAudioSource && h->BurningAudioSource->isPlaying()});
    }
    out.framesWithACarAtRest += anyAtRest ? 1 : 0;
    out.frames.push_back(std::move(now));
  }
  return out;
}

AICarHandler* Car(AICarTestScene& s, size_t i) { return s.mgr->CarObjects[i].CarHandler.get(); }

Contact PlayerHit(AICarTestScene& s, AICarHandler* car, float speed) {
  Contact c;
  c.gameObject = s.player;
  c.relativeVelocity = {speed, 0, 0};
  c.contacts.push_back({car->transform().position(), {1, 0, 0}});
  return c;
}

TEST(AICarRestTest, CarsLeftAtRestDriveAsCarsTickedEveryFrame) {
  const std::map<int, std::function<void(AICarTestScene&)>> events = {
      {60, [](AICarTestScene& s) { Car(s, 0)->SetHazardsActive(true); }},
      {90, [](AICarTestScene& s) { Car(s, 1)->DamageVehicle(60); }},
      {150, [](AICarTestScene& s) { Car(s, 2)->OnContactBegin(PlayerHit(s, Car(s, 2), 25)); }},
      {240, [](AICarTestScene& s) { Car(s, 0)->SetHazardsActive(false); }},
      {300, [](AICarTestScene& s) { Car(s, 1)->DamageVehicle(45); }},  // burning from here
      {420, [](AICarTestScene& s) { Car(s, 0)->OnWeaponAttack(2); }},
      {600, [](AICarTestScene& s) { Car(s, 1)->ResetVehicle(); }},
  };
  const Drive rested = RunDrive(false, events), ticked = RunDrive(true, events);
  ASSERT_EQ(rested.frames.size(), ticked.frames.size());
  for (size_t f = 0; f < rested.frames.size(); ++f) {
    ASSERT_EQ(rested.frames[f].size(), ticked.frames[f].size()) << "frame " << f;
    for (size_t c = 0; c < rested.frames[f].size(); ++c)
      ASSERT_TRUE(rested.frames[f][c] == ticked.frames[f][c]) << "frame " << f << ", car " << c;
  }
  // The events did what they should, so the comparison covered them.
  const auto& last = rested.frames.back();
  ASSERT_EQ(last.size(), 3u);
  bool blinked = false, burned = false, knockedOff = false;
  for (const auto& frame : rested.frames) {
    blinked = blinked || frame[0].lightsOn != last[0].lightsOn;
    burned = burned || (frame[1].burning && frame[1].health < -0.1f);
    knockedOff = knockedOff || !frame[2].onRoad;
  }
  EXPECT_TRUE(blinked && burned && knockedOff);
  EXPECT_EQ(last[1].health, 1.0f);  // reset
  // And the cars were left alone for most of the drive.
  EXPECT_GT(rested.framesWithACarAtRest, kFrames / 2);
  for (size_t i = 0; i < rested.everAtRest.size(); ++i) EXPECT_TRUE(rested.everAtRest[i]) << "car " << i;
}

struct WakeCase {
  const char* name;
  ActionWhenHit action;
  std::function<void(AICarTestScene&, AICarHandler*)> wake;
  // Holds a second and a half later only if the car was ticked on those frames.
  std::function<bool(AICarHandler*)> ticked;
};

TEST(AICarRestTest, EachChangeWakesACarAtRest) {
  const WakeCase cases[] = {
      {"lights on: they blink", ActionWhenHit::NothingIgnoreCollisions,
       [](AICarTestScene&, AICarHandler* car) { car->SetHazardsActive(true); },
       [](AICarHandler* car) { return car->HazardsCurrentlyActive; }},
      {"damage past burning: it burns on", ActionWhenHit::NothingIgnoreCollisions,
       [](AICarTestScene&, AICarHandler* car) { car->DamageVehicle(101); },
       [](AICarHandler* car) { return car->VehicleHealth < -0.05f; }},
      {"a hit that leaves it on its lane: the next one counts again", ActionWhenHit::NothingIgnoreCollisions,
       [](AICarTestScene& s, AICarHandler* car) { car->OnContactBegin(PlayerHit(s, car, 5)); },
       [](AICarHandler* car) { return car->TimeSinceLastImpact >= 0.1f; }},
      {"a weapon: knocked off and driving free", ActionWhenHit::SmartAIDynamicallyRejoin,
       [](AICarTestScene&, AICarHandler* car) { car->OnWeaponAttack(2); },
       [](AICarHandler* car) { return car->TimeSinceLastImpact > 1.0f; }},
  };
  for (const WakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    AICarTestScene s(c.action);
    AICarHandler* car = s.SpawnCar(0.5f);
    ASSERT_TRUE(car);
    s.Steps(30);
    ASSERT_TRUE(s.Record(car).HandlerAtRest);
    const float sinceHit = car->TimeSinceLastImpact;
    s.Steps(30);
    // At rest the tick is not run: the time since the last hit is not counted on.
    EXPECT_EQ(car->TimeSinceLastImpact, sinceHit);
    c.wake(s, car);
    EXPECT_FALSE(s.Record(car).HandlerAtRest);
    s.Steps(90);
    EXPECT_TRUE(c.ticked(car));
  }
}

}  // namespace
}  // namespace kerb::test
