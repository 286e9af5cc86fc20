// The blockage and lane-joining rules of the traffic: is a stretch of a lane taken by a car or
// by the player, may a car join a lane. Plain data in, an answer out; no world needed.
#pragma once

#include <deque>
#include <vector>

#include "engine/core/Core.h"
#include "game/traffic/TrafficTypes.h"

namespace kerb {

class TrafficBlockage {
 public:
  struct Settings {
    float DistanceBetweenVehicles = 10.0f;
    bool StopForOffRoadCars = true;
    float LaneWidth = 2.0f;
  };

  // One monitored transform (the player) where it is now; `present` is false for an entry
  // whose object is gone (it still counts for the look into following lanes).
  struct Monitored {
    Vec3 position;
    bool present = true;
  };

  // `cars` are the cars by VehicleID (for their on-lane flag), `monitored` the transforms that
  // count as the player.
  TrafficBlockage(MapTrafficData& map, const std::deque<VehicleTrafficData>& cars, const std::vector<Monitored>& monitored,
                  const Settings& settings)
      : map_(map), cars_(cars), monitored_(monitored), s_(settings) {}

  // The first record on the lane with progress strictly between the two decides: Player when it
  // last stopped for the player, AI otherwise; None when there is none (cars off their lane do
  // not count unless StopForOffRoadCars).
  BlockageType GetTrafficBlockState(const TrafficLaneData& lane, float MinProgress, float MaxProgress) const;
  // The stretch from MinProgress over DistanceMultiplier keeping distances: the cars on it, in
  // modes 0 and 1 the start of the following lanes when it runs past the end, in mode 0 the
  // player inside the stretch's band of LaneWidth either side.
  BlockageType IsVehicleInProgress(const TrafficLaneData& lane, float MinProgress, int CalculationMode,
                                   float DistanceMultiplier) const;
  bool CanJoinLane(const TrafficLaneData& NewLane, const AIVehicleLaneData& car, float CarDistance,
                   bool IsRoadChange) const;

  const TrafficLaneData& Lane(const JointLaneData& j) const {
    return map_.RoadData[static_cast<size_t>(j.RoadID)].Lanes[static_cast<size_t>(j.LaneID)];
  }
  // Lane length as the movement uses it: never below a millimetre, so no step divides by zero.
  static float SafeLength(const TrafficLaneData& lane);

 private:
  MapTrafficData& map_;
  const std::deque<VehicleTrafficData>& cars_;
  const std::vector<Monitored>& monitored_;
  Settings s_;
};

}  // namespace kerb
