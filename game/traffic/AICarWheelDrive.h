// The free-driving traffic car's wheel work: motor, brake, steering and grip per wheel from
// the inputs, and the anti-roll bar between the wheels of an axle.
#pragma once

#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarInputs.h"
#include "game/traffic/AICarVehicleConfig.h"

namespace kerb {

class AICarWheelDrive {
 public:
  static void UpdateFrontWheels(const AICarInputs& in, const AICarVehicleConfig& config, float dt);
  // Changes the inputs' WantedRPM (no drive for the next rear wheel while braking) and the
  // config's Slip.
  static void UpdateRearWheels(AICarInputs& in, AICarVehicleConfig& config);
  // Needs two front and two rear wheels; pushes each axle's wheels against each other's travel.
  static void CalculateAntiRoll(const AICarVehicleConfig& config, RigidBody& body);
  // The steering factor of the front wheels at a speed share.
  static float SteerFactor(float speedPercent, const AICarVehicleConfig& config);
};

}  // namespace kerb
