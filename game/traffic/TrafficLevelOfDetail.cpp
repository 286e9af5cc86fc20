// The calculation modes' distance bands and re-check times.
#include "game/traffic/TrafficLevelOfDetail.h"

namespace kerb {

// The bands are tested from the farthest inwards, and a value exactly on a limit belongs to the
// farther mode: 1000 gives Near on a normal tier, while the low tier leaves Full at about 333.
CalcMode TrafficLevelOfDetail::ForSqrDistance(float d2, bool lowTier) {
  const float k = lowTier ? kLowTierScale : 1.0f;
  if (d2 >= kFarBelowSqrDistance * k) return CalcMode::Away;
  if (d2 >= kNearBelowSqrDistance * k) return CalcMode::Far;
  if (d2 >= kFullBelowSqrDistance * k) return CalcMode::Near;
  return CalcMode::Full;
}

// Away and Unsorted share the default half second, on the lane or off it.
float TrafficLevelOfDetail::RecheckSeconds(CalcMode mode, bool onLane) {
  switch (mode) {
    case CalcMode::Full: return 5.0f;
    case CalcMode::Near: return onLane ? 0.05f : 3.0f;
    case CalcMode::Far: return onLane ? 0.2f : 3.0f;
    default: return 0.5f;
  }
}

}  // namespace kerb
