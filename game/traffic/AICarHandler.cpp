// Entry points of the traffic car for the lane traffic: set-up, tick, hazards, reset.
#include "game/traffic/AICarHandler.h"

#include "game/traffic/TrafficTypes.h"

namespace kerb {

KERB_REGISTER_COMPONENT(AICarHandler)

std::string FieldTraits<AICarVehicleConfig>::Load(AICarVehicleConfig& v, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) return "expected an object, got " + JsonKind(j);
  for (auto& [k, val] : j.items()) {
    std::string e;
    if (k == "WheelTransforms") e = FieldTraits<std::vector<Ref<GameObject>>>::Load(v.WheelTransforms, val, ctx);
    else if (k == "FrontWheels") e = FieldTraits<std::vector<Ref<WheelCollider>>>::Load(v.FrontWheels, val, ctx);
    else if (k == "RearWheels") e = FieldTraits<std::vector<Ref<WheelCollider>>>::Load(v.RearWheels, val, ctx);
    else if (k == "CenterOfMass") e = FieldTraits<Vec3>::Load(v.CenterOfMass, val, ctx);
    else if (k == "ForwardStiffness") e = FieldTraits<float>::Load(v.ForwardStiffness, val, ctx);
    else if (k == "SidewaysStiffness") e = FieldTraits<float>::Load(v.SidewaysStiffness, val, ctx);
    else if (k == "RigidbodyDrag") e = FieldTraits<float>::Load(v.RigidbodyDrag, val, ctx);
    else if (k == "MaxSteer") e = FieldTraits<float>::Load(v.MaxSteer, val, ctx);
    else if (k == "MaxSpeed") e = FieldTraits<float>::Load(v.MaxSpeed, val, ctx);
    else if (k == "SpeedPercentLimitSteer") e = FieldTraits<float>::Load(v.SpeedPercentLimitSteer, val, ctx);
    else if (k == "MaxSteerLimit") e = FieldTraits<float>::Load(v.MaxSteerLimit, val, ctx);
    else if (k == "ForceAmount") e = FieldTraits<float>::Load(v.ForceAmount, val, ctx);
    else return "unknown key '" + k + "'";
    if (!e.empty()) return k + ": " + e;
  }
  return "";
}

void FieldTraits<AICarVehicleConfig>::Copy(AICarVehicleConfig& d, const AICarVehicleConfig& s, const CloneMap& map) {
  d = s;
  FieldTraits<std::vector<Ref<GameObject>>>::Copy(d.WheelTransforms, s.WheelTransforms, map);
  FieldTraits<std::vector<Ref<WheelCollider>>>::Copy(d.FrontWheels, s.FrontWheels, map);
  FieldTraits<std::vector<Ref<WheelCollider>>>::Copy(d.RearWheels, s.RearWheels, map);
}

void AICarHandler::Setup(RigidBody* NewRigidbody, VehicleTrafficData* NewVehicleData,
                         GameObject* NewHazardsOffTransform, GameObject* NewHazardsOnTransform) {
  SelfRigidbody = NewRigidbody;
  SelfVehicleData = NewVehicleData;
  HazardsActiveTransform = NewHazardsOnTransform;
  HazardsDisabledTrasform = NewHazardsOffTransform;
  if (NewHazardsOffTransform) HazardsActivePos = NewHazardsOffTransform->transform().localPosition();
  TimeSinceLastImpact = 0.0f;
  Config.FrontWheelsInitalRotations.clear();
  for (auto& w : Config.FrontWheels)
    if (w) Config.FrontWheelsInitalRotations.push_back(w->transform().localEulerAngles());
  Config.RearWheelsInitialRotations.clear();
  for (auto& w : Config.RearWheels)
    if (w) Config.RearWheelsInitialRotations.push_back(w->transform().localEulerAngles());
  // The lights start in the off arrangement so an unlit car never shows its hazard model.
  ShowHazards(false);
}

void AICarHandler::TrafficAIUpdate() {
  if (IsDestroyed) {
    Inputs.InputAcceleration = 0;
    Inputs.InputBrake = 1;
    Inputs.InputHorizontal = 0;
    Inputs.InputVertical = 0;
    Inputs.InputNitro = 0;
    Inputs.IsHandbrakeActive = true;
    Inputs.WantedRPM = 0;
    Inputs.Speed = 0;
    Inputs.SpeedPercent = 0;
    return;
  }
  float dt = world().time().deltaTime();
  TimeSinceLastImpact += dt;
  UpdateHazards();
  // A burning car keeps losing health until it is destroyed.
  if (VehicleHealth <= 0.0f) {
    VehicleHealth -= dt / 20.0f;
    if (VehicleHealth <= -0.5f) IsDestroyed = true;
  }
}

void AICarHandler::TrafficAIFixedUpdate() {
  if (!SelfRigidbody) return;
  LastVelocity = SelfRigidbody->velocity();
  LastAngularVelocity = SelfRigidbody->angularVelocity();
}

void AICarHandler::ResetVehicle() {
  VehicleHealth = 1.0f;
  IsDestroyed = false;
  SetHazardsActive(false);
}

void AICarHandler::SetWheelCollidersActive(bool WantActive) {
  if (WantActive == CacheIsWheelColliderActive) return;
  CacheIsWheelColliderActive = WantActive;
  for (auto& w : Config.FrontWheels)
    if (w) w->SetEnabled(WantActive);
  for (auto& w : Config.RearWheels)
    if (w) w->SetEnabled(WantActive);
}

void AICarHandler::ShowHazards(bool on) {
  if (HazardsActiveTransform)
    HazardsActiveTransform->transform().SetLocalPosition(on ? HazardsActivePos : HazardsDisabledPos);
  if (HazardsDisabledTrasform)
    HazardsDisabledTrasform->transform().SetLocalPosition(on ? HazardsDisabledPos : HazardsActivePos);
}

void AICarHandler::SetHazardsActive(bool WantActive) {
  IsHazardsActive = WantActive;
  ShowHazards(WantActive);
}

void AICarHandler::UpdateHazards() {
  if (IsHazardsActive) {
    if (TimeSinceHazardsChanged >= 1.0f) {
      TimeSinceHazardsChanged = 0.0f;
      HazardsCurrentlyActive = !HazardsCurrentlyActive;
      ShowHazards(HazardsCurrentlyActive);
    } else {
      TimeSinceHazardsChanged += world().time().deltaTime();
    }
  } else if (HazardsCurrentlyActive) {
    HazardsCurrentlyActive = false;
    ShowHazards(false);
  }
}

}  // namespace kerb
