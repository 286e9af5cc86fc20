// The traffic car's obstacle vision: a fan of rays across the way ahead, cast one per step.
// Ray k points k x AngleInc - VisionAngle / 2 degrees from the car's forward direction about
// the world up axis (positive to the right); its lateral weight runs from -1 (far left) up.
#pragma once

#include <cmath>

namespace kerb {

class AICarVision {
 public:
  static int RayCount(float visionAngle, float angleInc) {
    return angleInc > 0.0f ? static_cast<int>(std::ceil(visionAngle / angleInc)) : 0;
  }
  static float RayAngle(int k, float visionAngle, float angleInc) {
    return static_cast<float>(k) * angleInc - visionAngle / 2.0f;
  }
  // E in the steering rules: 0 for the centre ray, below 0 left of it, above 0 right of it.
  static float RayWeight(int k, float visionAngle, float angleInc) {
    return 2.0f * (static_cast<float>(k) * angleInc / visionAngle) - 1.0f;
  }
};

}  // namespace kerb
