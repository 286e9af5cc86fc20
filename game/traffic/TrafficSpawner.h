// Placing traffic cars on the lanes of the manager's active map: the random spawn and its
// refusals, the spawn at a given place, the bounded repeats and the even fill of the lanes.
#pragma once

namespace kerb {

class TrafficLaneManager;
struct TrafficLaneData;
enum class SpawnRefusal;

class TrafficSpawner {
 public:
  explicit TrafficSpawner(TrafficLaneManager& manager) : m_(manager) {}

  SpawnRefusal SpawnRandom(int ForceRoad, int ForceLane);
  // The VehicleID placed, or -1 with the refusal in `why`.
  int SpawnAt(int RoadID, int LaneID, float Progress, SpawnRefusal& why);
  int SpawnUntil(int wantedCars, int maxAttempts);
  int FillLanesUntil(int wantedCars);
  // Adds the lane record and the car; -1 (and nothing added) for a template without VehicleRefData.
  int CreateCarOnLane(TrafficLaneData& lane, float progress, int templateIndex);

 private:
  TrafficLaneManager& m_;
};

}  // namespace kerb
