// Steering, vision corrections, reversing and pedal of a free-driving traffic car.
#include "game/traffic/AICarSteering.h"

#include <cmath>

#include "game/traffic/AICarVision.h"

namespace kerb {

// Turns a target bearing and ray hits into one step's steering, pedal and reversing. Bearing
// relies on FixDegrees for a signed angle, which Calculate mixes with the ray corrections.
// Calculate reads the InputHorizontal and InputAcceleration already in the inputs before
// overwriting them, and its reverse timer lives there too, so a car must keep one inputs object
// from step to step.
float AICarSteering::FixDegrees(float Input) {
  if (!std::isfinite(Input)) return 0.0f;
  // Far outside a turn the loops below would never change a float: fold it first.
  if (std::fabs(Input) > 36000.0f) Input = std::fmod(Input, 360.0f);
  while (Input < 0.0f) Input += 360.0f;
  while (Input > 360.0f) Input -= 360.0f;
  while (Input > 180.0f) Input -= 360.0f;
  return Input < 0.0f ? Input + 180.0f : Input - 180.0f;
}

// At yaw 0 a target straight ahead gives atan2 -90, so e is -180 and folds to 0; one directly to
// the right gives e = 90, folded to -90 and negated to 90.
float AICarSteering::Bearing(Vec3 from, Vec3 to, float yaw) {
  float dx = from.x - to.x;
  float dz = from.z - to.z;
  float e = std::atan2(dz, dx) * kRad2Deg + yaw - 90.0f;
  return -FixDegrees(e);
}

void AICarSteering::Calculate(AICarInputs& in, const AICarVehicleConfig& config, float steer,
                              const std::vector<float>& rayHits, float visionAngle, float angleInc, float dt) {
  in.RaycastSpeedAdjustment = 1.0f;
  float sum = 0.0f;
  bool close = false;
  for (size_t k = 0; k < rayHits.size(); ++k) {
    float r = rayHits[k];
    if (r < 0.0f) continue;
    float E = AICarVision::RayWeight(static_cast<int>(k), visionAngle, angleInc);
    float a;
    if (E == 0.0f) {
      a = ((in.InputHorizontal > 0.0f ? 0.25f : -0.25f) - E) * (1.0f - r / 30.0f);
      in.RaycastSpeedAdjustment = Clamp(r / 15.0f - 0.5f, -1.0f, 1.0f);
      // Distances from 3.75 to 7.5 end at 0 and nearer ones stay negative: 3 gives -0.3, then
      // -0.05.
      if (in.RaycastSpeedAdjustment <= 0.0f) {
        in.RaycastSpeedAdjustment += 0.25f;
        if (in.RaycastSpeedAdjustment >= 0.0f) in.RaycastSpeedAdjustment = 0.0f;
      }
      close = r <= 10.0f;
    } else if (E > 0.0f) {
      // Steers away from the hit, hardest near the centre: weight 0.2 gives -0.9, weight 1 only
      // -0.1.
      a = Clamp(E - 1.1f, -1.0f, 0.0f);
    } else {
      a = Clamp(E + 1.1f, 0.0f, 1.0f);
    }
    sum += a;
  }

  // Stuck: something close ahead, or pressing on without getting anywhere.
  bool stuck = in.RaycastSpeedAdjustment < 0.0f || close ||
               (in.InputAcceleration >= 0.1f && std::fabs(in.Speed) < 5.0f);
  // Blocked time adds up to 2 before reversing starts, and the timer is then held at 5 until the
  // way is clear. It ends at -8, so a blockage right afterwards must last 10 before the car
  // reverses again.
  if (stuck) {
    in.WantToReverseTimer += dt;
    if (in.WantToReverseTimer >= 2.0f) {
      in.WantToReverse = true;
      in.WantToReverseTimer = 5.0f;
    }
  } else if (in.WantToReverse) {
    in.WantToReverseTimer -= dt;
    if (in.WantToReverseTimer < 0.0f) {
      in.WantToReverse = false;
      in.WantToReverseTimer = -8.0f;
    }
  } else {
    in.WantToReverseTimer = MoveTowards(in.WantToReverseTimer, 0.0f, dt);
  }

  in.RaycastHorizontalAdjustment = Clamp(sum, -1.0f, 1.0f);
  in.InputHorizontal =
      Clamp(steer / config.MaxSteer + (in.WantToReverse ? 0.0f : in.RaycastHorizontalAdjustment), -1.0f, 1.0f);
  if (in.WantToReverse) {
    in.InputAcceleration = -0.2f;
    in.InputHorizontal = -in.InputHorizontal;
  } else {
    in.RaycastSpeedAdjustment = Clamp(in.RaycastSpeedAdjustment, 0.1f, 1.0f);
    // Half steering at half of MaxSpeed gives 1 - 0.5 = 0.5; above MaxSpeed the pedal cannot be
    // positive.
    float pedal = Clamp(1.0f - std::fabs(2.0f * in.InputHorizontal * in.Speed / config.MaxSpeed), -1.0f,
                        in.Speed > config.MaxSpeed ? 0.0f : 1.0f);
    in.InputAcceleration = pedal * in.RaycastSpeedAdjustment;
  }
}

}  // namespace kerb
