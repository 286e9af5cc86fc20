// What the free-driving traffic car wants this step: pedal, brake, steering and the values the
// vision sweep and the reverse logic keep between steps.
#pragma once

namespace kerb {

struct AICarInputs {
  float InputAcceleration = 0.0f;  // -1 (reverse) to 1
  float InputBrake = 0.0f;         // 0 or 1
  float InputHorizontal = 0.0f;    // steering, -1 (left) to 1 (right)
  float InputVertical = 0.0f;      // only ever reset
  float InputNitro = 0.0f;         // only ever reset
  bool IsHandbrakeActive = false;
  float Speed = 0.0f;              // forward speed, miles per hour
  float SpeedPercent = 0.0f;       // 0 to 1 of MaxSpeed
  float WantedRPM = 0.0f;          // drive torque handed to the wheels
  float RPMPercent = 0.0f;
  float RaycastHorizontalAdjustment = 0.0f;
  float RaycastSpeedAdjustment = 0.0f;
  bool WantToReverse = false;
  float WantToReverseTimer = 0.0f;
};

}  // namespace kerb
