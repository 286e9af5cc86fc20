// Small camera scenes built in code: a vehicle tagged "Player" with a real rigid body that
// drifts without gravity, camera objects, a scripted touch source, and a content folder of its
// own for the scene files the reload tests load by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Core.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/RigidBody.h"
#include "engine/store/ProgressStore.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestCamera.h"
#include "tests/support/TestFiles.h"

namespace kerb::test {

// 1/64 s is exact in binary, so the expected fractions below are exact too.
constexpr float kFrame = 1.0f / 64.0f;

inline void Frames(World& world, int n) {
  for (int i = 0; i < n; ++i) world.Step(kFrame);
}

// A vehicle floating in space: no gravity, no drag, so its velocity stays as set.
inline GameObject* MakeVehicle(World& world, Vec3 position, float heading, Vec3 velocity = {}) {
  GameObject* car = world.CreateObject("Vehicle");
  car->SetTag("Player");
  car->transform().SetPositionAndRotation(position, Quat::Euler(0, heading, 0));
  car->AddComponent<BoxCollider>();
  auto* body = car->AddComponent<RigidBody>();
  body->useGravity = false;
  body->angularDrag = 0;
  body->SetVelocity(velocity);
  return car;
}

// Hands the input state the touches and axes the test sets for the next frame.
class TouchScript : public InputSource {
 public:
  std::vector<Touch> touches;
  std::map<std::string, float> axes;
  void Poll(World&, InputState& state) override {
    state.SetTouches(touches);
    for (auto& [name, value] : axes) state.AddAxisDelta(name, value);
    touches.clear();
    axes.clear();
  }
};

inline Touch Moved(int finger, Vec2 position, Vec2 delta) {
  Touch t;
  t.fingerId = finger;
  t.position = position;
  t.deltaPosition = delta;
  t.phase = TouchPhase::Moved;
  return t;
}

// A content folder of scene files, removed with the object.
class TempContent {
 public:
  TempContent() { std::filesystem::create_directories(dir_ / "scenes"); }
  void Scene(const std::string& name, const std::string& json) { WriteText(dir_ / "scenes" / (name + ".json"), json); }
  const std::filesystem::path& dir() const { return dir_.path(); }

 private:
  TempDir dir_{"cams"};
};

// Counts the scene loads of a world.
class LoadCounter : public WorldModule {
 public:
  explicit LoadCounter(World&) {}
  void SceneLoaded() override { ++loads; }
  int loads = 0;
};

}  // namespace kerb::test
