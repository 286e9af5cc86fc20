// A small world for the traffic-car tests: a straight two-lane road on the "Road" layer with
// grass beside it, a traffic manager with one lane along the road, a four-wheeled car
// template with hazard lights, effect templates, hit sounds on a silent mixer, and a player.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/ClipGenerator.h"
#include "engine/audio/SilentBackend.h"
#include "engine/core/Core.h"
#include "engine/core/Template.h"
#include "engine/navigation/SceneNavigation.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"
#include "game/traffic/LaneBezierHandler.h"
#include "game/traffic/TrafficLaneManager.h"

namespace kerb::test {

// Builds a one-lane traffic world that tests construct, drop cars into and step by hand. The JSON
// strings become named templates, and the constructor of the scene wires the first as the
// manager's car and the others as its effects, then lays the lane and places the player. Spawning
// activates the map and monitors the player before asking for a car, so tests set up manager
// options first and read results after stepping. The world is shared state throughout: the raw
// pointers the scene hands out refer to objects living in it.
inline const char* kAICarJson = R"({
  "name": "AICar",
  "layer": 10,
  "components": [
    {"type": "RigidBody", "fields": {"mass": 1500, "isKinematic": true, "useGravity": false}},
    {"type": "BoxCollider", "fields": {"size": [1.8, 1.0, 4.2], "center": [0, 0.9, 0]}},
    {"type": "AudioSource", "fields": {"clip": "gen:horn", "playOnAwake": false}},
    {"type": "AICarHandler", "fields": {
      "BurningAudioSource": "AICar/Burning", "VehicleBodyRenderer": "AICar/Body",
      "Config": {"FrontWheels": ["AICar/WheelFL", "AICar/WheelFR"], "RearWheels": ["AICar/WheelRL", "AICar/WheelRR"],
                 "WheelTransforms": ["AICar/WheelFL/Model", "AICar/WheelFR/Model", "AICar/WheelRL/Model", "AICar/WheelRR/Model"],
                 "CenterOfMass": [0, -0.3, 0], "ForwardStiffness": 1.0, "SidewaysStiffness": 1.0, "ForceAmount": 2500}}},
    {"type": "VehicleRefData", "fields": {
      "Wheels": ["AICar/WheelFL/Model", "AICar/WheelFR/Model"], "HornAudio": "AICar", "CarHandlerScript": "AICar",
      "Rigidbody": "AICar", "HazardLightsOff": "AICar/HazardsOff", "HazardLightsOn": "AICar/HazardsOn"}}
  ],
  "children": [
    {"name": "WheelFL", "position": [-0.8, 0.7, 1.3], "components": [{"type": "WheelCollider", "fields": {"radius": 0.35, "suspensionDistance": 0.3}}],
     "children": [{"name": "Model"}]},
    {"name": "WheelFR", "position": [0.8, 0.7, 1.3], "components": [{"type": "WheelCollider", "fields": {"radius": 0.35, "suspensionDistance": 0.3}}],
     "children": [{"name": "Model"}]},
    {"name": "WheelRL", "position": [-0.8, 0.7, -1.3], "components": [{"type": "WheelCollider", "fields": {"radius": 0.35, "suspensionDistance": 0.3}}],
     "children": [{"name": "Model"}]},
    {"name": "WheelRR", "position": [0.8, 0.7, -1.3], "components": [{"type": "WheelCollider", "fields": {"radius": 0.35, "suspensionDistance": 0.3}}],
     "children": [{"name": "Model"}]},
    {"name": "Body", "components": [{"type": "MeshRenderer"}]},
    {"name": "Burning", "components": [{"type": "AudioSource", "fields": {"clip": "gen:horn", "loop": true, "playOnAwake": false}}]},
    {"name": "HazardsOff", "position": [0, 1, 0]},
    {"name": "HazardsOn", "position": [0, -10000, 0]}
  ]
})";

// One body serves all four effect names; an emission rate of 0 keeps the systems from giving off
// particles over time.
inline const char* kEffectJson = R"({"name": "Effect", "components": [{"type": "ParticleSystem", "fields": {"emissionRate": 0}}]})";

struct AICarTestScene {
  // The car JSON writes its layer as the literal 10, so kTrafficLayer has to change together with
  // it.
  static constexpr int kRoadLayer = 8, kPlayerLayer = 9, kTrafficLayer = 10, kObstacleLayer = 11;
  static constexpr float kRoadHalfWidth = 6.0f;  // the road runs along z from -50 to 350

  World world;
  // Not owned: the audio system takes the backend over, so this is valid only as long as it keeps
  // it.
  SilentBackend* audio = nullptr;
  TrafficLaneManager* mgr = nullptr;
  GameObject* player = nullptr;
  RigidBody* playerBody = nullptr;
  // Two separate objects, so a test can tell by pointer whether a body wears its paint or the
  // burnt material.
  std::shared_ptr<Material> paint = std::make_shared<Material>();
  std::shared_ptr<Material> burnt = std::make_shared<Material>();

  explicit AICarTestScene(ActionWhenHit action = ActionWhenHit::SmartAIDynamicallyRejoin) {
    // Messages left by an earlier test would otherwise be found by this one's log checks.
    Log::Clear();
    world.layers().Define("Road", kRoadLayer);
    world.layers().Define("Player", kPlayerLayer);
    world.layers().Define("Traffic", kTrafficLayer);
    world.layers().Define("Obstacle", kObstacleLayer);
    auto backend = std::make_unique<SilentBackend>();
    // The pointer has to be taken before the move below, which leaves `backend` empty.
    audio = backend.get();
    world.Module<AudioSystem>().UseBackend(std::move(backend));

    // 400 long and centred on z = 150 gives -50 to 350; 12 wide gives x from -6 to 6.
    AddPlane("Road", {0, 0, 150}, {2 * kRoadHalfWidth, 400}, kRoadLayer);
    // The grass also runs beneath the road, so it sits 0.05 lower to leave the road as the upper
    // surface.
    AddPlane("Grass", {0, -0.05f, 150}, {200, 400}, 0);

    Result<ObjectTemplate*> car = world.templates().AddFromJson("AICar", kAICarJson);
    EXPECT_TRUE(car.ok()) << car.error();
    for (const char* fx : {"Smoke", "Fire", "Explosion", "Spark"})
      EXPECT_EQ(world.templates().AddFromJson(fx, kEffectJson).error(), "");

    GameObject* mo = world.CreateObject("Traffic");
    mgr = mo->AddComponent<TrafficLaneManager>();
    mgr->TrafficActionWhenHit = action;
    mgr->NeverRaycast = true;
    mgr->AveragePlayerMass = 6000.0f;  // keeps the template's mass
    // These fields are bit masks, not layer numbers: layer 9 becomes 1 << 9 = 512.
    mgr->PlayerLayer = 1u << kPlayerLayer;
    mgr->ObstacleLayer = 1u << kObstacleLayer;
    mgr->SmokeParticlesTemplate = Ref("Smoke");
    mgr->FireParticlesTemplate = Ref("Fire");
    mgr->ExplosionParticlesTemplate = Ref("Explosion");
    mgr->BurntMaterial = burnt;
    GameObject* hit = world.CreateObject("HitSource", mo);
    mgr->HitSource = hit->AddComponent<AudioSource>();
    mgr->HitSource->playOnAwake = false;
    mgr->SmallHitSound = ClipGenerator::HitSmall();
    mgr->BigHitSound = ClipGenerator::HitBig();
    mgr->HitParticle = Ref("Spark");
    mgr->CreateSparkPool();
    VehicleTrafficData tmpl;
    // A failed parse is only an EXPECT above, so construction carries on and the template entry is
    // then left without an object.
    if (car) tmpl.VehicleObj = car.value()->root;
    mgr->CarTemplates.push_back(tmpl);
    mgr->TrafficData.emplace_back();

    // One lane on the right half of the road, driving toward +z.
    TrafficRoadData road;
    road.RoadObj = world.CreateObject("Road 0");
    mgr->TrafficData[0].AddRoad(std::move(road));
    // The road object is read back from the stored record because `road` has been moved from.
    GameObject* start = world.CreateObject("Lane 0", mgr->TrafficData[0].RoadData[0].RoadObj.get());
    // x = 3 is the middle of the right half, 0 to 6. The start is placed before its child "End"
    // gets a position, since moving a parent carries its children along.
    start->transform().SetPosition({3, 0, 0});
    GameObject* end = world.CreateObject("End", start);
    end->transform().SetPosition({3, 0, 300});
    auto* lane = start->AddComponent<LaneBezierHandler>();
    lane->IsStartPoint = true;
    lane->EndPoint = end;
    // Lane queries answer from caches, so this comes after both ends are in place. The lane is 300
    // long: progress 0.5 is z = 150.
    lane->RegenerateCaches();

    player = world.CreateObject("Player");
    player->SetLayer(kPlayerLayer);
    // Beside the lane's midpoint but off the road: with a half width of 0.9 the box reaches x =
    // -9.1, clear of the edge at -6.
    player->transform().SetPosition({-10, 1, 150});
    auto* box = player->AddComponent<BoxCollider>();
    box->size = {1.8f, 1.4f, 4.2f};
    playerBody = player->AddComponent<RigidBody>();
    playerBody->mass = 1500;
    playerBody->useGravity = false;
    // Kinematic and without gravity, the player stays where a test puts it instead of falling or
    // being pushed.
    playerBody->isKinematic = true;
  }

  TemplateRef Ref(const std::string& name) {
    TemplateRef r;
    r.name = name;
    // An unknown name yields a null template while the name is still kept.
    r.tmpl = world.templates().Get(name).ValueOr(nullptr);
    return r;
  }

  GameObject* AddPlane(const std::string& name, Vec3 centre, Vec2 size, int layer) {
    GameObject* o = world.CreateObject(name);
    o->SetLayer(layer);
    o->transform().SetPosition(centre);
    // The plane primitive is 10 units a side at scale 1, so a width of 12 becomes a scale of 1.2.
    // `size.y` is the extent along z.
    o->transform().SetLocalScale({size.x / 10.0f, 1, size.y / 10.0f});
    o->AddComponent<MeshCollider>()->primitive = MeshPrimitive::Plane;
    return o;
  }

  // The navigation mesh of the road, as the scene loader builds it.
  void BuildNavMesh() {
    NavMeshSettings s;
    // Only the road layer is in the mask, which keeps the grass out of the mesh. A failed ASSERT
    // returns from this helper alone; the calling test goes on.
    ASSERT_EQ(world.Module<SceneNavigation>().BuildFromColliders(1u << kRoadLayer, 0, s).error(), "");
  }

  // A car on the lane at `progress`, near the player so it gets full detail; returns its handler.
  AICarHandler* SpawnCar(float progress) {
    mgr->SetActiveMap(0);
    mgr->AddMonitoredTransform(player);
    int id = mgr->SpawnTrafficVehicleAt(0, 0, progress);
    EXPECT_GE(id, 0);
    // A refused spawn has a negative id, which must not be used as an index; callers get null.
    if (id < 0) return nullptr;
    AICarHandler* h = mgr->CarObjects[static_cast<size_t>(id)].CarHandler.get();
    if (h && h->VehicleBodyRenderer) h->VehicleBodyRenderer->SetSharedMaterials({paint, paint});
    // Setup saved the materials before the paint was given: save them again.
    if (h) h->VehicleBodyMaterials = h->VehicleBodyRenderer->sharedMaterials();
    Steps(3);
    return h;
  }

  // Needs a non-null handler that is already tied to its record; the reference is to the live
  // record, so writes change the car.
  VehicleTrafficData& Record(AICarHandler* h) { return *h->SelfVehicleData; }

  void Steps(int n, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < n; ++i) world.Step(dt);
  }
  // Steps until `done` holds or `seconds` of game time have passed; true if it held.
  template <class F>
  bool StepUntil(F done, float seconds, float dt = 1.0f / 60.0f) {
    // The condition is tested before each step, so one that already holds costs no game time. With
    // 0.04 seconds at 1/60, t takes 0, 0.017 and 0.033: three steps.
    for (float t = 0; t < seconds; t += dt) {
      if (done()) return true;
      world.Step(dt);
    }
    // Catches a condition that became true in the very last step.
    return done();
  }
};

}  // namespace kerb::test
