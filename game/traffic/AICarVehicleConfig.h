// A traffic car's wheels and free-driving tuning, set on its template by the designer.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Record.h"
#include "engine/physics/WheelCollider.h"

namespace kerb {

struct AICarVehicleConfig {
  std::vector<Ref<GameObject>> WheelTransforms;  // visible wheel models; 0 and 1 are the front ones
  std::vector<Vec3> FrontWheelsInitalRotations;  // refilled at Setup
  std::vector<Vec3> RearWheelsInitialRotations;  // refilled at Setup
  std::vector<Ref<WheelCollider>> FrontWheels;
  std::vector<Ref<WheelCollider>> RearWheels;
  Vec3 CenterOfMass;                             // added to the body's own at Setup
  float ForwardStiffness = 0.0f;
  float SidewaysStiffness = 0.0f;
  float RigidbodyDrag = 0.05f;
  float DamageTaken = 0.0f;
  float MaxSteer = 20.0f;                        // degrees
  float MaxSpeed = 80.0f;                        // miles per hour
  float SpeedPercentLimitSteer = 0.7f;
  float MaxSteerLimit = 0.9f;
  float Slip = 1.0f;                             // divides the friction stiffness; changes while driving
  float Drag = 1.0f;                             // multiplies the body drag; relaxes toward 1
  float ForceAmount = 5500.0f;                   // engine and brake torque scale
};

// Written in scene files as an object of the fields above, each optional:
// {"FrontWheels": ["Car/WheelFL", "Car/WheelFR"], "ForwardStiffness": 1.2, ...}.
KERB_RECORD(AICarVehicleConfig, "traffic car config")

}  // namespace kerb
