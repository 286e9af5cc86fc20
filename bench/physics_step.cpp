// Cost of one 0.02 s physics step with 1, 30 and 300 four-wheeled vehicles driving on a flat
// road (a triangle-mesh plane), four internal substeps each.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

namespace {

using namespace kerb;

// A 1,500 kg car whose wheels rest at their target position on ground at y = 0.
RigidBody* AddCar(World& world, Vec3 at, std::vector<WheelCollider*>& driven) {
  GameObject* root = world.CreateObject("Car");
  root->transform().SetPosition(at + Vec3{0, 0.62f, 0});
  root->AddComponent<BoxCollider>()->size = {1.8f, 0.5f, 4.0f};
  auto* body = root->AddComponent<RigidBody>();
  body->mass = 1500;
  const Vec3 mounts[4] = {{-0.8f, -0.1f, 1.4f}, {0.8f, -0.1f, 1.4f}, {-0.8f, -0.1f, -1.4f}, {0.8f, -0.1f, -1.4f}};
  for (int i = 0; i < 4; ++i) {
    GameObject* w = world.CreateObject("Wheel", root);
    w->transform().SetLocalPosition(mounts[i]);
    auto* wc = w->AddComponent<WheelCollider>();
    wc->radius = 0.35f;
    wc->suspensionDistance = 0.3f;
    wc->suspensionSpring = {35000, 3000, 0.5f};
    if (i >= 2) driven.push_back(wc);
  }
  body->SetCenterOfMass({0, -0.3f, 0});
  return body;
}

void BM_PhysicsStep(benchmark::State& state) {
  const int cars = static_cast<int>(state.range(0));
  World world;
  GameObject* road = world.CreateObject("Road");
  road->transform().SetLocalScale({200, 1, 200});  // 2 km square
  road->AddComponent<MeshCollider>()->primitive = MeshPrimitive::Plane;
  std::vector<WheelCollider*> driven;
  for (int i = 0; i < cars; ++i) AddCar(world, {(i % 20) * 6.0f - 60, 0, (i / 20) * 12.0f - 90}, driven);
  for (int i = 0; i < 50; ++i) world.Step(0.02f);  // settle
  for (WheelCollider* w : driven) w->motorTorque = 150;
  for (int i = 0; i < 50; ++i) world.Step(0.02f);  // rolling
  for (auto _ : state) world.Step(0.02f);  // one frame = one fixed step
  state.counters["vehicles"] = cars;
  state.counters["us_per_vehicle"] = benchmark::Counter(
      static_cast<double>(cars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert,
      benchmark::Counter::OneK::kIs1000);
}

BENCHMARK(BM_PhysicsStep)->Arg(1)->Arg(30)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace
