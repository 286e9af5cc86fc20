// A small driving scene built in code for the vehicle suites: a ground plane and a car with a
// body, four wheel colliders, wheel models, brake lights, a drive model and its sound.
#pragma once

#include <limits>
#include <string>

#include "engine/audio/AudioSource.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/core/Core.h"
#include "engine/graphics/Animator.h"
#include "engine/graphics/Light.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "game/vehicle/CarAudio.h"
#include "game/vehicle/CarController.h"

namespace kerb::test {

inline GameObject* MakeGround(World& w, const std::string& tag = "Untagged") {
  GameObject* g = w.CreateObject("Ground");
  g->SetTag(tag);
  g->transform().SetLocalScale({100, 1, 100});
  g->AddComponent<MeshCollider>()->primitive = MeshPrimitive::Plane;
  return g;
}

struct TestCar {
  GameObject* root = nullptr;
  RigidBody* body = nullptr;
  CarController* car = nullptr;
  CarAudio* audio = nullptr;
  AudioSource* alarm = nullptr;
  AudioSource* crash = nullptr;
  WheelCollider* wheels[4] = {};
};

struct TestCarOptions {
  Vec3 at{0, 0, 0};
  float mass = 1500;
  bool withAlarm = true;
  CarDriveType drive = CarDriveType::FourWheelDrive;
};

// Resting on ground at y = 0 (or hanging in the air when `at` is high up).
inline TestCar MakeTestCar(World& w, const TestCarOptions& o = {}) {
  TestCar t;
  t.root = w.CreateObject("Car");
  t.root->SetTag("Player");
  t.root->transform().SetPosition(o.at + Vec3{0, 0.62f, 0});
  t.root->AddComponent<BoxCollider>()->size = {1.8f, 0.5f, 4.0f};
  t.body = t.root->AddComponent<RigidBody>();
  t.body->mass = o.mass;
  const Vec3 mounts[4] = {{-0.8f, -0.1f, 1.4f}, {0.8f, -0.1f, 1.4f}, {-0.8f, -0.1f, -1.4f}, {0.8f, -0.1f, -1.4f}};
  const char* names[4] = {"FL", "FR", "RL", "RR"};
  GameObject* com = w.CreateObject("COM", t.root);
  com->transform().SetLocalPosition({0, -0.3f, 0});

  // The sound component comes first so that its engine source is the object's first source.
  t.audio = t.root->AddComponent<CarAudio>();
  t.audio->EngineSound = ClipGenerator::Engine();
  GameObject* crashObj = w.CreateObject("Crash", t.root);
  t.crash = crashObj->AddComponent<AudioSource>();
  t.crash->clip = ClipGenerator::Crash();
  t.crash->playOnAwake = false;
  t.audio->crashSound = t.crash;
  if (o.withAlarm) {
    GameObject* alarmObj = w.CreateObject("Alarm", t.root);
    t.alarm = alarmObj->AddComponent<AudioSource>();
    t.alarm->clip = ClipGenerator::ReverseAlarm();
    t.alarm->loop = true;
    t.alarm->playOnAwake = false;
    t.audio->reverseAlarm = t.alarm;
  }

  t.car = t.root->AddComponent<CarController>();
  t.car->m_CarDriveType = o.drive;
  t.car->CentreOfMass = com;
  t.car->gearRatio = {4.0f, 3.0f, 2.2f, 1.6f, 1.2f};
  for (int i = 0; i < 4; ++i) {
    GameObject* wo = w.CreateObject(names[i], t.root);
    wo->transform().SetLocalPosition(mounts[i]);
    auto* wc = wo->AddComponent<WheelCollider>();
    wc->radius = 0.35f;
    wc->suspensionDistance = 0.3f;
    wc->suspensionSpring = {35000, 3000, 0.5f};
    t.wheels[i] = wc;
    t.car->Wheel_Colliders[static_cast<size_t>(i)] = wc;
    GameObject* model = w.CreateObject(std::string(names[i]) + "Model", t.root);
    t.car->Wheel_Transforms[static_cast<size_t>(i)] = model;
  }
  for (int i = 0; i < 2; ++i) {
    GameObject* lo = w.CreateObject(i == 0 ? "BrakeL" : "BrakeR", t.root);
    auto* l = lo->AddComponent<Light>();
    l->intensity = 0;
    t.car->backLights.push_back(l);
  }
  t.car->carBackLightMaterial = std::make_shared<Material>();
  return t;
}

// The vehicle's animation controller: a "Gear" flag and a "Null" state beside the driving one.
inline Animator* AddGearAnimator(TestCar& t) {
  auto* a = t.root->AddComponent<Animator>();
  a->parameters = {{"Gear", AnimatorParameterType::Bool, 0}};
  a->states = {AnimatorState{"Drive"}, AnimatorState{"Null"}};
  t.car->anim = a;
  return a;
}

inline void StepFrames(World& w, int frames, float dt = 1.0f / 60.0f) {
  for (int i = 0; i < frames; ++i) w.Step(dt);
}

constexpr float kFloatMax = std::numeric_limits<float>::max();

}  // namespace kerb::test
