// The level of detail of a traffic car: the four calculation modes chosen by the squared
// distance to the nearest monitored transform, and how soon each mode looks again.
#pragma once

namespace kerb {

// The values are those of a lane record's CalculationMode (Unsorted: spawned, not yet classified).
enum class CalcMode : int { Full = 0, Near = 1, Far = 2, Away = 3, Unsorted = 4 };

class TrafficLevelOfDetail {
 public:
  // Squared distances where a mode ends (about 31.6, 141 and 200 units); the lowest graphics
  // tier shortens them by kLowTierScale.
  static constexpr float kFullBelowSqrDistance = 1000.0f;
  static constexpr float kNearBelowSqrDistance = 20000.0f;
  static constexpr float kFarBelowSqrDistance = 40000.0f;
  static constexpr float kLowTierScale = 0.333f;

  static CalcMode ForSqrDistance(float sqrDistance, bool lowTier);
  // Seconds until the next classification of a car that stays in `mode`, on its lane or off it.
  static float RecheckSeconds(CalcMode mode, bool onLane);

  static int ToInt(CalcMode m) { return static_cast<int>(m); }
  static CalcMode FromInt(int m) { return static_cast<CalcMode>(m < 0 ? 0 : m > 4 ? 4 : m); }
};

}  // namespace kerb
