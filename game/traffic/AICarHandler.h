// The traffic car's own component: what the traffic manager calls on a car riding its lane
// (set-up, the per-step tick with hazard lights and burning, reset, wheel colliders) and the
// car's health state. The hit reaction and free driving build on these entry points.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

namespace kerb {

struct VehicleTrafficData;

struct AICarVehicleConfig {
  std::vector<Ref<GameObject>> WheelTransforms;
  std::vector<Vec3> FrontWheelsInitalRotations;
  std::vector<Vec3> RearWheelsInitialRotations;
  std::vector<Ref<WheelCollider>> FrontWheels;
  std::vector<Ref<WheelCollider>> RearWheels;
  Vec3 CenterOfMass;
  float ForwardStiffness = 0.0f;
  float SidewaysStiffness = 0.0f;
  float RigidbodyDrag = 0.05f;
  float DamageTaken = 0.0f;
  float MaxSteer = 20.0f;
  float MaxSpeed = 80.0f;
  float SpeedPercentLimitSteer = 0.7f;
  float MaxSteerLimit = 0.9f;
  float Slip = 1.0f;
  float Drag = 1.0f;
  float ForceAmount = 5500.0f;
};

struct AICarInputs {
  float InputAcceleration = 0, InputBrake = 0, InputHorizontal = 0, InputVertical = 0, InputNitro = 0;
  bool IsHandbrakeActive = false;
  float Speed = 0, SpeedPercent = 0, WantedRPM = 0, RPMPercent = 0;
  float RaycastHorizontalAdjustment = 0, RaycastSpeedAdjustment = 0;
  bool WantToReverse = false;
  float WantToReverseTimer = 0;
};

template <>
struct FieldTraits<AICarVehicleConfig> {
  static const char* Name() { return "traffic car config"; }
  static std::string Load(AICarVehicleConfig& v, const Json& j, LoadContext& ctx);
  static void Copy(AICarVehicleConfig& d, const AICarVehicleConfig& s, const CloneMap& map);
};

class AICarHandler : public Component {
  KERB_COMPONENT(AICarHandler)
 public:
  // ----- run-time state set by Setup -----
  Ref<RigidBody> SelfRigidbody;
  VehicleTrafficData* SelfVehicleData = nullptr;  // the manager's record; stable while traffic exists
  bool IsHazardsActive = false;
  Ref<GameObject> HazardsActiveTransform;
  Ref<GameObject> HazardsDisabledTrasform;
  bool HazardsCurrentlyActive = false;
  Vec3 HazardsActivePos;
  Vec3 HazardsDisabledPos{0, -10000, 0};
  float TimeSinceHazardsChanged = 0.0f;
  Vec3 LastVelocity;
  Vec3 LastAngularVelocity;
  float TimeSinceLastImpact = 0.0f;
  AICarInputs Inputs;
  bool CacheIsWheelColliderActive = true;
  float VehicleHealth = 1.0f;
  bool IsDestroyed = false;

  // ----- designer settings -----
  AICarVehicleConfig Config;

  static void Reflect(ClassBuilder<AICarHandler>& c) {
    c.Field("Config", &AICarHandler::Config).Operation("ResetVehicle", &AICarHandler::ResetVehicle);
  }

  void Setup(RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData, GameObject* NewHazardsOffTransform,
             GameObject* NewHazardsOnTransform);
  void TrafficAIUpdate();
  void TrafficAIFixedUpdate();
  void ResetVehicle();
  void SetWheelCollidersActive(bool WantActive);
  void SetHazardsActive(bool WantActive);
  void UpdateHazards();

 private:
  void ShowHazards(bool on);
};

}  // namespace kerb
