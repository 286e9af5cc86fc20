// The traffic car's own component: what the traffic manager calls on a car (set-up, the
// per-step tick, reset, wheel colliders), the hit reaction with damage, smoke, fire and
// explosion, the hazard lights, and the free driving of a knocked-off car back to its lane.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "game/traffic/AICarInputs.h"
#include "game/traffic/AICarVehicleConfig.h"
#include "game/traffic/AICarVehicleData.h"

namespace kerb {

struct VehicleTrafficData;
class TrafficLaneManager;
class NavMesh;
class PhysicsWorld;

// How a knocked-off car's last free drive ended.
enum class RejoinOutcome {
  None,       // not back yet (or never knocked off, or reset by the manager from afar)
  DroveHome,  // drove to within reach of its lane's position
  NoRoute,    // no route could be planned or followed: put straight back on its lane
  GaveUp,     // still not home after the give-up time: put back on its lane
};

class AICarHandler : public Component {
  KERB_COMPONENT(AICarHandler)
 public:
  // ----- fields, in the order the game's data lists them -----
  Ref<RigidBody> SelfRigidbody;                   // set by Setup
  VehicleTrafficData* SelfVehicleData = nullptr;  // the manager's record; stable while traffic exists
  bool IsHazardsActive = false;
  Ref<GameObject> HazardsActiveTransform;         // the lights-on model
  Ref<GameObject> HazardsDisabledTrasform;        // the lights-off model
  bool HazardsCurrentlyActive = false;            // blink phase
  Vec3 HazardsActivePos;
  Vec3 HazardsDisabledPos{0, -10000, 0};
  float TimeSinceHazardsChanged = 0.0f;
  Vec3 LastVelocity;
  Vec3 LastAngularVelocity;
  float TimeSinceLastImpact = 0.0f;
  AICarVehicleData PathData;
  AICarVehicleConfig Config;                      // designer
  AICarInputs Inputs;
  std::vector<float> RaycastHitDistance;          // per vision ray; -1 = nothing seen
  int CurRaycastId = 0;
  bool CacheIsWheelColliderActive = true;
  float VehicleHealth = 1.0f;
  bool IsDestroyed = false;
  Ref<AudioSource> BurningAudioSource;            // designer, optional
  // The engine's particle system holds its emission and main settings itself, so the cached
  // settings are the effect's system.
  Ref<ParticleSystem> SmokeParticles;
  Ref<ParticleSystem> SmokeEmission;
  Ref<ParticleSystem> SmokeMain;
  Ref<ParticleSystem> FireParticles;
  Ref<ParticleSystem> FireEmission;
  Ref<GameObject> Explosion;
  Ref<MeshRenderer> VehicleBodyRenderer;          // designer, optional
  std::vector<std::shared_ptr<Material>> VehicleBodyMaterials;  // saved at Setup
  float VisionAngle = 80.0f;                      // degrees; fixed
  float AngleInc = 20.0f;                         // degrees; fixed

  static void Reflect(ClassBuilder<AICarHandler>& c) {
    c.Field("Config", &AICarHandler::Config)
        .Field("BurningAudioSource", &AICarHandler::BurningAudioSource)
        .Field("VehicleBodyRenderer", &AICarHandler::VehicleBodyRenderer)
        .Operation("ResetVehicle", &AICarHandler::ResetVehicle)
        .Operation("DamageVehicle", &AICarHandler::DamageVehicle)
        .Operation("OnWeaponAttack", &AICarHandler::OnWeaponAttack)
        .Operation("RestoreAIVelocity", &AICarHandler::RestoreAIVelocity)
        .Operation("DebugBringOffRoad", &AICarHandler::DebugBringOffRoad);
  }

  // ----- called by the traffic manager -----
  void Setup(RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData, GameObject* NewHazardsOffTransform,
             GameObject* NewHazardsOnTransform);
  void TrafficAIUpdate();
  void TrafficAIFixedUpdate();
  void ResetVehicle();
  void SetWheelCollidersActive(bool WantActive);

  // ----- damage and hits -----
  void OnContactBegin(const Contact& contact) override;
  void DamageVehicle(float DamageAmount);
  void OnWeaponAttack(float Damage);
  void DebugBringOffRoad();
  void DetachVehicleFromRails();
  void RestorePlayerVelocity();
  void RestoreAIVelocity();
  void UpdateVehicleStatus();
  void OnVehicleDestroyed();

  // ----- hazard lights -----
  void SetHazardsActive(bool WantActive);
  void UpdateHazards();

  // ----- free driving back to the lane -----
  Routine InitialRejoinPathDelay();
  void GenerateRejoinPath();
  Routine GeneratePath(Vec3 Destination);
  void UpdateDestination();
  void UpdateAIInputs();
  // Steers and sets the pedals toward TargetPos; returns the straight-line distance to it.
  float AIInputCalculation(Vec3 SourcePos, Vec3 TargetPos);
  void UpdateVehicle();
  void UpdateRaycasts();
  void UpdateFrontWheels();
  void UpdateRearWheels();
  void CalculateAntiRoll();
  static float FixDegrees(float Input);

  // How the last free drive ended (None again at each knock-off).
  RejoinOutcome lastRejoin() const { return lastRejoin_; }
  // The route builder is running (a new one is only started once it has finished).
  bool IsBuildingRoute() const { return IsRoutineRunning(routeBuilder_); }
  // The scene's navigation mesh; null when the scene has none.
  const NavMesh* navMesh() const;

 private:
  // Other parts of the car drawn in its paint (bonnet, roof, mirrors ...), with their own
  // materials, burnt with the body and repainted on reset.
  std::vector<std::pair<Ref<MeshRenderer>, std::vector<std::shared_ptr<Material>>>> burntParts_;
  // The collision handler; null contact = the debug entry (no sound, spark or damage).
  void HandleCollision(const Contact* contact);
  void ShowHazards(bool on);
  // The tick has nothing to do until a hit, damage, the lights or a knock-off: see
  // VehicleTrafficData::HandlerAtRest.
  bool AtRest() const;
  void Wake();
  void PutBackOnLane();
  ParticleSystem* CreateEffect(const TemplateRef& tmpl, Vec3 localPos, Vec3 localEuler, GameObject** objectOut);
  static TrafficLaneManager* Manager();
  PhysicsWorld& physics() const;

  RoutineHandle routeBuilder_;
  // Seconds of free driving since the last knock-off (see UpdateAIInputs).
  float freeDrivingTime_ = 0.0f;
  // Why HasReachedDestination was set (None: a failed route), and the outcome of the last drive.
  RejoinOutcome arrival_ = RejoinOutcome::None;
  RejoinOutcome lastRejoin_ = RejoinOutcome::None;

 public:
  // A car that has not made it home after this long (wedged, lost or on its roof) is handed
  // back to its lane, so no car stays off the road for good near the player.
  static constexpr float kGiveUpSeconds = 30.0f;
};

}  // namespace kerb
