// Small scenes the physics suites share: ground, boxes, spheres, a four-wheeled car, and a
// probe component that records the physics hooks it receives.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"
#include "engine/physics/WheelCollider.h"

namespace kerb::test {

// Gives the physics tests ready-made scenes built through the ordinary world and component calls.
// The Make functions place objects in a World and hand back raw pointers to them, and StepSeconds
// then runs the simulation. A probe added to an object appends each hook it receives to its
// events, in arrival order, and nothing here clears them between phases of a test. MakeCar builds
// a whole vehicle from a CarSetup, and ForwardSpeed reads its motion back.
class PhysicsProbe : public Component {
  KERB_COMPONENT(PhysicsProbe)
 public:
  struct Event {
    std::string kind;   // "contact", "enter", "stay", "exit"
    std::string other;  // the other object's name
    uint64_t step;
  };
  std::vector<Event> events;
  std::vector<Contact> contacts;

  int Count(const std::string& kind) const {
    int n = 0;
    for (auto& e : events) n += e.kind == kind;
    return n;
  }
  void OnContactBegin(const Contact& c) override {
    // The name is copied as text, so the record stays readable without the other object. Each
    // contact adds one entry to both lists, so the nth "contact" event belongs to contacts[n].
    events.push_back({"contact", c.gameObject->name(), Step()});
    contacts.push_back(c);
  }
  void OnTriggerEnter(Collider& c) override { events.push_back({"enter", c.gameObject().name(), Step()}); }
  void OnTriggerStay(Collider& c) override { events.push_back({"stay", c.gameObject().name(), Step()}); }
  void OnTriggerExit(Collider& c) override { events.push_back({"exit", c.gameObject().name(), Step()}); }

 private:
  // Turns fixed time into a step number, assuming 0.02 s fixed steps. Adding 0.5 before the cast
  // rounds to nearest: 0.06 s gives 3 even if the division lands just below it.
  uint64_t Step() const { return static_cast<uint64_t>(world().time().fixedTime() / 0.02 + 0.5); }
};

// A 1000 m square triangle-mesh plane at height y.
inline GameObject* MakeGround(World& w, float y = 0, const std::string& name = "Ground") {
  GameObject* g = w.CreateObject(name);
  g->transform().SetPosition({0, y, 0});
  g->transform().SetLocalScale({100, 1, 100});
  g->AddComponent<MeshCollider>()->primitive = MeshPrimitive::Plane;
  return g;
}

// With dynamic false no RigidBody is added and mass is ignored, leaving a static collider.
inline GameObject* MakeBox(World& w, const std::string& name, Vec3 pos, Vec3 size, float mass, bool dynamic = true) {
  GameObject* o = w.CreateObject(name);
  o->transform().SetPosition(pos);
  o->AddComponent<BoxCollider>()->size = size;
  if (dynamic) o->AddComponent<RigidBody>()->mass = mass;
  return o;
}

// Here the mass decides: zero or less gives a static sphere without a body.
inline GameObject* MakeSphere(World& w, const std::string& name, Vec3 pos, float radius, float mass) {
  GameObject* o = w.CreateObject(name);
  o->transform().SetPosition(pos);
  o->AddComponent<SphereCollider>()->radius = radius;
  if (mass > 0) o->AddComponent<RigidBody>()->mass = mass;
  return o;
}

inline void StepSeconds(World& w, float seconds, float dt = 0.02f) {
  // Rounds to whole steps, so 3 s at 0.02 s is 150 steps despite float error.
  int n = static_cast<int>(seconds / dt + 0.5f);
  for (int i = 0; i < n; ++i) w.Step(dt);
}

struct CarSetup {
  float mass = 1500;
  Vec3 chassis{1.8f, 0.5f, 4.0f};
  float halfTrack = 0.8f, halfBase = 1.4f;
  float mountY = -0.1f;  // wheel mounts below the body origin
  float radius = 0.35f;
  float suspension = 0.3f;
  JointSpring spring{35000, 3000, 0.5f};
  Vec3 centerOfMass{0, -0.3f, 0};
};

// Holds plain pointers to what the world created; dropping a Car destroys nothing.
struct Car {
  GameObject* root = nullptr;
  RigidBody* body = nullptr;
  std::vector<WheelCollider*> wheels;  // front left, front right, rear left, rear right
};

// Placed so that its wheels rest near their equilibrium on ground at y = 0.
inline Car MakeCar(World& w, const CarSetup& setup = {}, Vec3 at = {0, 0, 0}, const std::string& name = "Car") {
  Car car;
  car.root = w.CreateObject(name);
  // Root height that puts the wheel bottoms at y = 0 with the spring at its target. The defaults
  // give 0.35 + 0.3 * (1 - 0.5) + 0.1 = 0.6, and the car starts 0.02 above that.
  float restY = setup.radius + setup.suspension * (1 - setup.spring.targetPosition) - setup.mountY;
  car.root->transform().SetPosition(at + Vec3{0, restY + 0.02f, 0});
  car.root->AddComponent<BoxCollider>()->size = setup.chassis;
  car.body = car.root->AddComponent<RigidBody>();
  car.body->mass = setup.mass;
  // Same order as names and Car::wheels; left is -x and front is +z.
  const Vec3 mounts[4] = {{-setup.halfTrack, setup.mountY, setup.halfBase},
                          {setup.halfTrack, setup.mountY, setup.halfBase},
                          {-setup.halfTrack, setup.mountY, -setup.halfBase},
                          {setup.halfTrack, setup.mountY, -setup.halfBase}};
  const char* names[4] = {"FL", "FR", "RL", "RR"};
  for (int i = 0; i < 4; ++i) {
    GameObject* wo = w.CreateObject(names[i], car.root);
    wo->transform().SetLocalPosition(mounts[i]);
    auto* wc = wo->AddComponent<WheelCollider>();
    wc->radius = setup.radius;
    wc->suspensionDistance = setup.suspension;
    wc->suspensionSpring = setup.spring;
    car.wheels.push_back(wc);
  }
  car.body->SetCenterOfMass(setup.centerOfMass);
  return car;
}

// Signed: negative when rolling backwards, and sideways sliding does not count.
inline float ForwardSpeed(const Car& car) { return Dot(car.body->velocity(), car.root->transform().forward()); }

}  // namespace kerb::test
