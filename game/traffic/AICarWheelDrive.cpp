// Motor, brake, steering, grip and the anti-roll bar of a free-driving traffic car.
#include "game/traffic/AICarWheelDrive.h"

#include "engine/physics/WheelCollider.h"

namespace kerb {

namespace {
// Writes torque, brake, steering angle and friction to the wheel colliders, and pushes the body at
// its wheels to resist roll. Both axle updates share the config's Slip, which only the rear update
// changes, so the front wheels get a new Slip at their next update. The rear update also scales
// WantedRPM down while braking, so front wheels updated after it would receive the reduced drive.
void SetGrip(WheelCollider& w, const AICarVehicleConfig& config) {
  w.forwardFriction.stiffness = config.ForwardStiffness / config.Slip;
  w.sidewaysFriction.stiffness = config.SidewaysStiffness / config.Slip;
}
}  // namespace

// SpeedPercentLimitSteer must stay below 1 or the division fails; the config's record check
// enforces this. With a limit of 0.7, a share of 1 gives 1 - 1 = 0, which the clamp lifts to
// MaxSteerLimit.
float AICarWheelDrive::SteerFactor(float speedPercent, const AICarVehicleConfig& config) {
  float L = config.SpeedPercentLimitSteer;
  return Clamp((speedPercent - L) * (1.0f / (1.0f - L)) - 1.0f, config.MaxSteerLimit, 1.0f);
}

void AICarWheelDrive::UpdateFrontWheels(const AICarInputs& in, const AICarVehicleConfig& config, float dt) {
  float wanted = in.InputHorizontal * config.MaxSteer * SteerFactor(in.SpeedPercent, config);
  for (const auto& ref : config.FrontWheels) {
    WheelCollider* w = ref.get();
    if (!w) continue;
    w->motorTorque = in.WantedRPM * 0.5f;
    w->brakeTorque = in.IsHandbrakeActive ? 0.0f : in.InputBrake * config.ForceAmount;
    // The wheel turns at most 50 degrees per unit of dt, so reaching 18 degrees from straight
    // takes 0.36.
    w->steerAngle = MoveTowardsAngle(w->steerAngle, wanted, dt * 50.0f);
    SetGrip(*w, config);
  }
}

void AICarWheelDrive::UpdateRearWheels(AICarInputs& in, AICarVehicleConfig& config) {
  for (const auto& ref : config.RearWheels) {
    WheelCollider* w = ref.get();
    if (!w) continue;
    w->motorTorque = in.WantedRPM;
    // Scaled only after this wheel took its torque: with InputBrake 0.5 the first rear wheel gets
    // the full value and the second gets half.
    in.WantedRPM *= 1.0f - in.InputBrake;
    w->brakeTorque = in.InputBrake * config.ForceAmount;
    if (in.IsHandbrakeActive)
      config.Slip = Lerp(config.Slip, 3.0f, in.InputAcceleration * 0.9f);
    else
      config.Slip = Lerp(config.Slip, 1.0f, in.Speed > 1.0f ? 0.002f : 0.02f);
    SetGrip(*w, config);
  }
}

void AICarWheelDrive::CalculateAntiRoll(const AICarVehicleConfig& config, RigidBody& body) {
  if (config.FrontWheels.size() < 2 || config.RearWheels.size() < 2) return;
  WheelCollider* wheels[4] = {config.FrontWheels[0].get(), config.FrontWheels[1].get(), config.RearWheels[0].get(),
                              config.RearWheels[1].get()};
  // The travels carry over from the front pair to the rear pair, as the bar was tuned so.
  float travel[2] = {0.0f, 0.0f};
  for (int pair = 0; pair < 2; ++pair) {
    WheelCollider* w[2] = {wheels[pair * 2], wheels[pair * 2 + 1]};
    bool grounded[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
      WheelHit hit;
      if (!w[i] || !w[i]->enabled() || !w[i]->GetGroundHit(hit)) continue;
      grounded[i] = true;
      float travelRange = w[i]->suspensionDistance > 1e-4f ? w[i]->suspensionDistance : 1e-4f;
      // How far the suspension is extended, as a share of its range: a contact 0.5 below the
      // wheel's origin with radius 0.35 and range 0.3 gives 0.5.
      travel[i] = (-w[i]->transform().InverseTransformPoint(hit.point).y - w[i]->radius) / travelRange;
    }
    // Travels of 0.5 and 0.2 give 30: the more extended wheel's side is pushed down and the other
    // up by the same amount. A wheel without ground contact gets no force.
    float force = (travel[0] - travel[1]) * 100.0f;
    if (grounded[0]) body.AddForceAtPosition(w[0]->transform().up() * -force, w[0]->transform().position());
    if (grounded[1]) body.AddForceAtPosition(w[1]->transform().up() * force, w[1]->transform().position());
  }
}

}  // namespace kerb
