// The free-driving traffic car's decisions for one step: steering toward its target with the
// vision rays' corrections, the reverse-out-of-a-blockage timer, and the pedal.
#pragma once

#include <vector>

#include "game/traffic/AICarInputs.h"
#include "game/traffic/AICarVehicleConfig.h"

namespace kerb {

class AICarSteering {
 public:
  // The signed horizontal angle in degrees from a heading of `yaw` degrees at `from` to
  // `to`, positive to the right.
  static float Bearing(Vec3 from, Vec3 to, float yaw);
  // Folds an angle in degrees into (-180, 180] around the opposite direction.
  static float FixDegrees(float Input);

  // Updates the inputs from the bearing `steer` (degrees), the vision rays' last hit distances
  // (-1 = nothing) and the step time.
  static void Calculate(AICarInputs& in, const AICarVehicleConfig& config, float steer,
                        const std::vector<float>& rayHits, float visionAngle, float angleInc, float dt);
};

}  // namespace kerb
