// The traffic car's hit reaction and damage: hits on the real physics, the damage rule per
// hitter, sounds and sparks, each reaction setting, the damage stages up to the explosion,
// burning, hazard lights, reset, set-up and the wheel-collider switch.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "AICarTestScene.h"
#include "engine/graphics/ParticleSystem.h"

namespace kerb {

// Remembers the first contact its object was told about (the other side of a crash).
class ContactProbe : public Component {
  KERB_COMPONENT(ContactProbe)
 public:
  std::optional<Contact> first;
  void OnContactBegin(const Contact& c) override {
    if (!first) first = c;
  }
};
KERB_REGISTER_COMPONENT(ContactProbe)

namespace test {
namespace {

// A contact as the physics reports it: from `other`, at `speed` m/s, at `point`.
Contact Hit(GameObject* other, float speed, Vec3 point) {
  Contact c;
  c.gameObject = other;
  c.relativeVelocity = {speed, 0, 0};
  c.contacts.push_back({point, {1, 0, 0}});
  return c;
}

// The gain the silent mixer was told for the one voice playing `clip`; nullopt if none.
std::optional<float> GainOf(const SilentBackend& audio, const AudioClipPtr& clip) {
  for (auto& [id, v] : audio.voices())
    if (v.clip == clip && v.playing) return v.state.gain;
  return std::nullopt;
}

struct HitCase {
  const char* name;
  bool fromPlayer;
  float speed;
  float health;        // after the hit
  bool big;            // which clip
  float gain;          // its volume factor
  bool spark;
  float smokeRate;     // -1: no smoke
};

TEST(AICarHandlerTest, HitSoundSparkAndDamageByHitter) {
  const HitCase cases[] = {
      {"player at 25 m/s", true, 25, 0.75f, false, 1.0f, true, 0.5f},
      {"player at 60 m/s", true, 60, 0.4f, true, 1.5f, true, 1.2f},
      {"player at 6 m/s", true, 6, 0.94f, false, 0.4f, false, -1},
      {"player at 2 m/s", true, 2, 0.98f, false, 0.3f, false, -1},
      {"traffic car at 25 m/s", false, 25, 1.0f, false, 1.0f, true, -1},
      {"traffic car at 90 m/s", false, 90, 1.0f, true, 2.0f, true, -1},
  };
  for (const HitCase& c : cases) {
    SCOPED_TRACE(c.name);
    AICarTestScene s(ActionWhenHit::StopBecomePhysical);
    AICarHandler* car = s.SpawnCar(0.5f);
    EXPECT_TRUE(car);
    if (!car) continue;
    s.Steps(10);  // past the 0.1 s gate after set-up
    GameObject* other = s.player;
    if (!c.fromPlayer) {
      other = s.world.CreateObject("OtherCar");
      other->SetLayer(AICarTestScene::kTrafficLayer);
    }
    Vec3 at = car->transform().position() + Vec3{-1, 0.5f, 0};
    car->OnContactBegin(Hit(other, c.speed, at));
    EXPECT_NEAR(car->VehicleHealth, c.health, 1e-5f);
    EXPECT_FALSE(s.Record(car).IsOnRoad);  // any accepted contact detaches an on-lane car
    EXPECT_EQ(s.mgr->HitSource->transform().position(), at);
    EXPECT_GE(s.mgr->HitSource->pitch, 0.9f);
    EXPECT_LE(s.mgr->HitSource->pitch, 1.1f);
    bool sparked = s.mgr->SparkPool[0].Obj->transform().position() == at;
    EXPECT_EQ(sparked, c.spark);
    if (c.smokeRate < 0) {
      EXPECT_FALSE(car->SmokeParticles);
    } else {
      EXPECT_TRUE(car->SmokeEmission);
      if (car->SmokeEmission) {
        EXPECT_NEAR(car->SmokeEmission->emissionRate, c.smokeRate, 1e-5f);
      }
    }
    EXPECT_EQ(Log::Contains("Developer notice! Call RestorePlayerVelocity in your vehicle script here!"), c.fromPlayer);
    s.Steps(1);  // the mixer hears the one-shot
    std::optional<float> gain = GainOf(*s.audio, c.big ? s.mgr->BigHitSound : s.mgr->SmallHitSound);
    EXPECT_TRUE(gain.has_value());
    if (gain) {
      EXPECT_NEAR(*gain, c.gain, 1e-4f);
    }
    EXPECT_FALSE(GainOf(*s.audio, c.big ? s.mgr->SmallHitSound : s.mgr->BigHitSound).has_value());
  }
}

TEST(AICarHandlerTest, ContactsWithinATenthOfASecondCountOnce) {
  AICarTestScene s(ActionWhenHit::NothingIgnoreCollisions);
  AICarHandler* car = s.SpawnCar(0.5f);
  s.Steps(10);
  Vec3 at = car->transform().position();
  car->OnContactBegin(Hit(s.player, 20, at));
  EXPECT_NEAR(car->VehicleHealth, 0.8f, 1e-5f);
  s.Steps(3);  // 0.05 s
  car->OnContactBegin(Hit(s.player, 50, at + Vec3{0, 1, 0}));
  EXPECT_NEAR(car->VehicleHealth, 0.8f, 1e-5f);
  EXPECT_EQ(s.mgr->HitSource->transform().position(), at);
  EXPECT_EQ(s.mgr->HitSource->oneShotsPlaying(), 1);
  s.Steps(4);  // past 0.1 s since the first
  car->OnContactBegin(Hit(s.player, 10, at));
  EXPECT_NEAR(car->VehicleHealth, 0.7f, 1e-5f);
  // Ignoring collisions keeps the car on its lane while it still takes damage.
  EXPECT_TRUE(s.Record(car).IsOnRoad);
}

// A real crash: a body on the player's layer (or another car's) driven into a traffic car.
TEST(AICarHandlerTest, RammingOnThePhysicsDamagesOnlyForThePlayer) {
  for (bool fromPlayer : {true, false}) {
    SCOPED_TRACE(fromPlayer ? "player" : "traffic car");
    AICarTestScene s(ActionWhenHit::StopBecomePhysical);
    AICarHandler* car = s.SpawnCar(0.5f);
    ASSERT_TRUE(car);
    s.Steps(10);
    ASSERT_TRUE(car->SelfRigidbody->detectCollisions);
    if (!fromPlayer) s.player->SetLayer(AICarTestScene::kTrafficLayer);
    auto* probe = s.player->AddComponent<ContactProbe>();
    s.playerBody->isKinematic = false;
    s.Steps(1);
    // Across the lane into the car's side as it comes by at 15 units per second.
    Vec3 c = car->transform().position();
    s.playerBody->SetPosition({c.x - 6, c.y + 0.9f, c.z + 6});
    s.playerBody->SetVelocity({20, 0, 0});
    bool hit = s.StepUntil([&] { return probe->first.has_value(); }, 2.0f);
    Vec3 pp = s.player->transform().position(), cp = car->transform().position();
    ASSERT_TRUE(hit) << pp.x << "," << pp.y << "," << pp.z << " car " << cp.x << "," << cp.y << "," << cp.z << " v " << s.playerBody->velocity().x;
    float v = probe->first->relativeVelocity.Length();
    EXPECT_GT(v, 10.0f);
    EXPECT_NEAR(car->VehicleHealth, fromPlayer ? 1.0f - v / 100.0f : 1.0f, 1e-4f);
    EXPECT_FALSE(s.Record(car).IsOnRoad);
    EXPECT_FALSE(car->SelfRigidbody->isKinematic);
    EXPECT_TRUE(car->SelfRigidbody->useGravity);
    EXPECT_TRUE(car->IsHazardsActive);
  }
}

struct ActionCase {
  ActionWhenHit action;
  bool leavesLane;
  bool hazards;
  bool plansRoute;
  bool error;
};

TEST(AICarHandlerTest, ReactionPerActionWhenHit) {
  const ActionCase cases[] = {
      {ActionWhenHit::NothingIgnoreCollisions, false, false, false, false},
      {ActionWhenHit::StopBecomePhysical, true, true, false, false},
      {ActionWhenHit::SmartAIDynamicallyRejoin, true, false, true, false},
      {static_cast<ActionWhenHit>(7), false, false, false, true},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.action));
    AICarTestScene s(c.action);
    s.BuildNavMesh();
    AICarHandler* car = s.SpawnCar(0.5f);
    s.Steps(10);
    RigidBody* rb = car->SelfRigidbody.get();
    EXPECT_EQ(rb->interpolation, RigidbodyInterpolation::Interpolate);  // mode 0 on its lane
    car->DebugBringOffRoad();
    EXPECT_EQ(!s.Record(car).IsOnRoad, c.leavesLane);
    EXPECT_EQ(rb->isKinematic, !c.leavesLane);
    EXPECT_EQ(car->IsHazardsActive, c.hazards);
    EXPECT_EQ(car->CacheIsWheelColliderActive, c.leavesLane);
    // Only the plain physical reaction switches interpolation off.
    EXPECT_EQ(rb->interpolation, c.action == ActionWhenHit::StopBecomePhysical ? RigidbodyInterpolation::None
                                                                               : RigidbodyInterpolation::Interpolate);
    EXPECT_EQ(Log::Contains(LogLevel::Error,
                            "This TrafficLaneManager action when hit does is not setup on how to handle a collision!"),
              c.error);
    EXPECT_EQ(car->VehicleHealth, 1.0f);  // the debug entry does no damage
    s.Steps(110);  // 1.83 s: the route waits two seconds after the hit
    EXPECT_FALSE(car->IsBuildingRoute());
    s.Steps(15);
    EXPECT_EQ(car->IsBuildingRoute() || car->PathData.HasPathGenerated, c.plansRoute);
  }
}

TEST(AICarHandlerTest, DamageStagesUpToTheExplosionAndBurntPaint) {
  AICarTestScene s(ActionWhenHit::NothingIgnoreCollisions);
  AICarHandler* car = s.SpawnCar(0.5f);
  auto* burning = car->BurningAudioSource.get();
  ASSERT_TRUE(burning);
  car->DamageVehicle(20);  // 0.8: intact look
  EXPECT_FALSE(car->SmokeParticles);
  car->DamageVehicle(10);  // 0.7: smoke
  ASSERT_TRUE(car->SmokeParticles);
  EXPECT_EQ(&car->SmokeParticles->transform().parent()->gameObject(), &car->gameObject());
  EXPECT_EQ(car->SmokeParticles->transform().localPosition(), Vec3(0, 0, 2.75f));
  EXPECT_NEAR(car->SmokeEmission->emissionRate, 0.6f, 1e-5f);
  EXPECT_NEAR(car->SmokeMain->startColor.r, 1.0f - 0.5f * 0.3f, 1e-5f);
  EXPECT_FALSE(car->FireParticles);
  ParticleSystem* smoke = car->SmokeParticles.get();
  car->DamageVehicle(70);  // 0: fire with its sound
  EXPECT_EQ(car->SmokeParticles.get(), smoke);  // made once
  ASSERT_TRUE(car->FireParticles);
  EXPECT_EQ(car->FireParticles->transform().localPosition(), Vec3(0, 1.5f, 2.75f));
  EXPECT_NEAR(car->FireEmission->emissionRate, 5.0f, 1e-4f);
  EXPECT_TRUE(burning->isPlaying());
  EXPECT_NEAR(burning->volume, 1.0f, 1e-5f);
  EXPECT_FALSE(car->Explosion);
  EXPECT_FALSE(car->IsDestroyed);

  // Burning: health falls by 1/20 per second of ticks and the car explodes at -0.5.
  s.Steps(300);  // 5 s
  EXPECT_NEAR(car->VehicleHealth, -0.25f, 0.01f);
  EXPECT_GT(car->FireEmission->emissionRate, 6.0f);
  EXPECT_GT(burning->volume, 1.2f);
  EXPECT_FALSE(car->IsDestroyed);
  ASSERT_TRUE(s.StepUntil([&] { return car->IsDestroyed; }, 5.5f));
  EXPECT_LE(car->VehicleHealth, -0.5f);
  EXPECT_GT(car->VehicleHealth, -0.52f);
  ASSERT_TRUE(car->Explosion);
  for (auto& m : car->VehicleBodyRenderer->sharedMaterials()) EXPECT_EQ(m, s.burnt);
  EXPECT_EQ(car->VehicleBodyRenderer->sharedMaterials().size(), 2u);
  GameObject* explosion = car->Explosion.get();
  float healthAtExplosion = car->VehicleHealth;
  s.Steps(60);
  // Destroyed is final: no more burning down, one explosion, full brake.
  EXPECT_EQ(car->Explosion.get(), explosion);
  EXPECT_EQ(car->VehicleHealth, healthAtExplosion);
  EXPECT_EQ(car->Inputs.InputBrake, 1.0f);
  EXPECT_TRUE(car->Inputs.IsHandbrakeActive);
  EXPECT_EQ(car->Inputs.InputAcceleration, 0.0f);
  car->OnWeaponAttack(10);
  EXPECT_EQ(car->VehicleHealth, healthAtExplosion);
}

TEST(AICarHandlerTest, WithoutAnExplosionTemplateACarBurnsOn) {
  AICarTestScene s(ActionWhenHit::NothingIgnoreCollisions);
  s.mgr->ExplosionParticlesTemplate = {};
  AICarHandler* car = s.SpawnCar(0.5f);
  car->DamageVehicle(100);
  s.Steps(15 * 60);
  EXPECT_LT(car->VehicleHealth, -0.7f);
  EXPECT_FALSE(car->IsDestroyed);
  EXPECT_FALSE(car->Explosion);
}

TEST(AICarHandlerTest, WeaponAttackDamagesFiveFoldAndDetaches) {
  AICarTestScene s(ActionWhenHit::StopBecomePhysical);
  AICarHandler* car = s.SpawnCar(0.5f);
  car->OnWeaponAttack(4);
  EXPECT_NEAR(car->VehicleHealth, 0.8f, 1e-5f);
  EXPECT_FALSE(s.Record(car).IsOnRoad);
  EXPECT_TRUE(car->IsHazardsActive);
}

TEST(AICarHandlerTest, HazardLightsBlinkAndGoOut) {
  AICarTestScene s(ActionWhenHit::NothingIgnoreCollisions);
  AICarHandler* car = s.SpawnCar(0.5f);
  GameObject* on = car->HazardsActiveTransform.get();
  GameObject* off = car->HazardsDisabledTrasform.get();
  ASSERT_TRUE(on && off);
  const Vec3 shown = car->HazardsActivePos, hidden = car->HazardsDisabledPos;
  EXPECT_EQ(shown, Vec3(0, 1, 0));
  auto lit = [&] {
    if (on->transform().localPosition() == shown && off->transform().localPosition() == hidden) return 1;
    if (on->transform().localPosition() == hidden && off->transform().localPosition() == shown) return 0;
    return -1;  // neither arrangement
  };
  EXPECT_EQ(lit(), 0);
  car->SetHazardsActive(true);
  EXPECT_EQ(lit(), 1);
  // The first flip keeps them lit: two seconds on, then one second per phase (each flip
  // takes one more frame, as the timer restarts on it).
  std::vector<int> samples;
  for (int i = 0; i < 10; ++i) {
    s.Steps(30);  // half a second
    samples.push_back(lit());
  }
  EXPECT_EQ(samples, (std::vector<int>{1, 1, 1, 1, 0, 0, 1, 1, 0, 0}));
  car->SetHazardsActive(false);
  EXPECT_EQ(lit(), 0);
  s.Steps(120);
  EXPECT_EQ(lit(), 0);
  EXPECT_FALSE(car->HazardsCurrentlyActive);
}

TEST(AICarHandlerTest, ResetRestoresPaintHealthLightsAndRemovesEffects) {
  AICarTestScene s(ActionWhenHit::StopBecomePhysical);
  AICarHandler* car = s.SpawnCar(0.5f);
  s.Steps(10);
  car->OnContactBegin(Hit(s.player, 40, car->transform().position()));
  ASSERT_TRUE(car->IsHazardsActive);
  car->DamageVehicle(110);  // destroyed
  ASSERT_TRUE(car->IsDestroyed);
  ASSERT_TRUE(car->BurningAudioSource->isPlaying());
  GameObject* smoke = &car->SmokeParticles->gameObject();
  GameObject* fire = &car->FireParticles->gameObject();
  GameObject* explosion = car->Explosion.get();
  Ref<GameObject> smokeRef = smoke, fireRef = fire, explosionRef = explosion;

  car->ResetVehicle();
  EXPECT_EQ(car->VehicleHealth, 1.0f);
  EXPECT_FALSE(car->IsDestroyed);
  EXPECT_FALSE(car->IsHazardsActive);
  EXPECT_EQ(car->HazardsActiveTransform->transform().localPosition(), car->HazardsDisabledPos);
  for (auto& m : car->VehicleBodyRenderer->sharedMaterials()) EXPECT_EQ(m, s.paint);
  EXPECT_FALSE(car->BurningAudioSource->isPlaying());
  EXPECT_FALSE(car->SmokeParticles || car->SmokeEmission || car->SmokeMain || car->FireParticles ||
               car->FireEmission || car->Explosion);
  s.Steps(1);
  EXPECT_FALSE(smokeRef || fireRef || explosionRef);

  // Later damage makes new effects.
  car->DamageVehicle(30);
  ASSERT_TRUE(car->SmokeParticles);
  EXPECT_NE(&car->SmokeParticles->gameObject(), smoke);
}

// A car drawn in several painted parts burns all over, glass and trim stay as they are, and a
// reset repaints every part as it was.
TEST(AICarHandlerTest, EveryPaintedPartBurnsAndIsRepaintedOnReset) {
  AICarTestScene s(ActionWhenHit::NothingIgnoreCollisions);
  AICarHandler* car = s.SpawnCar(0.5f);
  auto glass = std::make_shared<Material>();
  auto part = [&](const char* name, std::vector<std::shared_ptr<Material>> materials) {
    GameObject* o = s.world.CreateObject(name);
    o->transform().SetParent(&car->transform(), false);
    MeshRenderer* r = o->AddComponent<MeshRenderer>();
    r->SetSharedMaterials(std::move(materials));
    return r;
  };
  MeshRenderer* bonnet = part("Bonnet", {s.paint});
  MeshRenderer* door = part("Door", {s.paint, glass});
  MeshRenderer* screen = part("Screen", {glass});

  car->DamageVehicle(160);  // straight to the explosion
  ASSERT_TRUE(car->IsDestroyed);
  EXPECT_EQ(bonnet->sharedMaterials(), (std::vector<std::shared_ptr<Material>>{s.burnt}));
  EXPECT_EQ(door->sharedMaterials(), (std::vector<std::shared_ptr<Material>>{s.burnt, glass}));
  EXPECT_EQ(screen->sharedMaterials(), (std::vector<std::shared_ptr<Material>>{glass}));

  car->ResetVehicle();
  EXPECT_EQ(bonnet->sharedMaterials(), (std::vector<std::shared_ptr<Material>>{s.paint}));
  EXPECT_EQ(door->sharedMaterials(), (std::vector<std::shared_ptr<Material>>{s.paint, glass}));
  EXPECT_EQ(screen->sharedMaterials(), (std::vector<std::shared_ptr<Material>>{glass}));
}

TEST(AICarHandlerTest, SetupTakesWheelsCentreOfMassAndPaint) {
  AICarTestScene s;
  AICarHandler* car = s.SpawnCar(0.5f);
  EXPECT_EQ(car->SelfRigidbody.get(), s.Record(car).VehicleRigidbody.get());
  EXPECT_EQ(car->Config.FrontWheelsInitalRotations.size(), 2u);
  EXPECT_EQ(car->Config.RearWheelsInitialRotations.size(), 2u);
  EXPECT_NEAR(car->SelfRigidbody->centerOfMass().y, 0.9f - 0.3f, 1e-4f);  // the box's centre, lowered
}

TEST(AICarHandlerTest, WheelCollidersSwitchOnlyOnChange) {
  AICarTestScene s;
  AICarHandler* car = s.SpawnCar(0.5f);
  // On its lane the manager keeps them off.
  EXPECT_FALSE(car->CacheIsWheelColliderActive);
  for (auto& w : car->Config.FrontWheels) EXPECT_FALSE(w->enabled());
  car->SetWheelCollidersActive(true);
  for (auto& w : car->Config.FrontWheels) EXPECT_TRUE(w->enabled());
  for (auto& w : car->Config.RearWheels) EXPECT_TRUE(w->enabled());
  // The cache decides: a wheel switched behind its back stays as it is.
  car->Config.RearWheels[0]->SetEnabled(false);
  car->SetWheelCollidersActive(true);
  EXPECT_FALSE(car->Config.RearWheels[0]->enabled());
}

TEST(AICarHandlerTest, RestoreAIVelocityGivesBackTheLastStepsMotion) {
  AICarTestScene s;
  s.BuildNavMesh();
  AICarHandler* car = s.SpawnCar(0.5f);
  s.Steps(10);
  car->DebugBringOffRoad();
  s.Steps(20);
  Vec3 v = car->LastVelocity;
  car->SelfRigidbody->SetVelocity({0, 0, 0});
  car->RestoreAIVelocity();
  EXPECT_EQ(car->SelfRigidbody->velocity(), v);
}

}  // namespace
}  // namespace test
}  // namespace kerb
