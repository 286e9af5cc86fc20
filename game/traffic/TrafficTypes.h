// The traffic records: the authored lane network (maps, roads, lanes, following lanes), the
// run-time car and lane-occupancy records, the pooled spark, and the manager's enumerations.
// Lists carry their element count in a separate field; the Add/Remove helpers change both in
// the same step, and code that fills the lists goes through them.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/core/Record.h"

namespace kerb {

class LaneBezierHandler;
class RigidBody;
class AudioSource;
class ParticleSystem;
class AICarHandler;

enum class ActionWhenHit { NothingIgnoreCollisions = 0, StopBecomePhysical = 1, SmartAIDynamicallyRejoin = 2 };
KERB_ENUM_NAMES(ActionWhenHit, {"NothingIgnoreCollisions", 0}, {"StopBecomePhysical", 1},
                {"SmartAIDynamicallyRejoin", 2})

enum class ActionWhenFar { MoveInactiveUnderground = 0, DisableCarObject = 1 };
KERB_ENUM_NAMES(ActionWhenFar, {"MoveInactiveUnderground", 0}, {"DisableCarObject", 1})

enum class UpdateModes { EveryFrame = 0, EveryPhysicsStep = 1 };
KERB_ENUM_NAMES(UpdateModes, {"EveryFrame", 0}, {"EveryPhysicsStep", 1})

enum class BlockageType { Player = 0, AI = 1, PlayerSiren = 2, None = 3 };
KERB_ENUM_NAMES(BlockageType, {"Player", 0}, {"AI", 1}, {"PlayerSiren", 2}, {"None", 3})

// One following lane: lane LaneID of road RoadID of the active map.
struct JointLaneData {
  int RoadID = 0;
  int LaneID = 0;
  JointLaneData() = default;
  JointLaneData(int InRoadID, int InLaneID) : RoadID(InRoadID), LaneID(InLaneID) {}
  bool operator==(const JointLaneData&) const = default;
};

// One car on one lane.
struct AIVehicleLaneData {
  int VehicleID = 0;
  float VehicleProgress = 0.0f;
  float VehicleSpeed = 0.0f;
  int CalculationMode = 4;
  float TimeUntilNextProgressCheck = 0.0f;
  float TimeUntilNextDistanceCheck = 0.0f;
  float TimeUntilHornCanBeUsedAgain = 0.0f;
  BlockageType LastBlockageReason = BlockageType::None;

  AIVehicleLaneData() = default;
  AIVehicleLaneData(int InVehicleID, float InVehicleProgress, float InSpeed, int InCalculationMode)
      : VehicleID(InVehicleID), VehicleProgress(InVehicleProgress), VehicleSpeed(InSpeed),
        CalculationMode(InCalculationMode) {}
};

struct TrafficLaneData {
  Ref<GameObject> StartLane;
  Ref<GameObject> EndLane;
  Ref<LaneBezierHandler> Bezier;
  int JointLaneCount = 0;
  int RoadID = 0;
  bool WaitForClearIntersection = false;
  bool DontWaitForThisLane = false;
  std::vector<JointLaneData> JointLanes;
  int TotalActiveAIVehicles = 0;
  int TotalInactiveAIVehicles = 0;
  std::vector<AIVehicleLaneData> ActiveAIVehicles;

  TrafficLaneData() = default;

  void AddJointLane(JointLaneData joint) {
    JointLanes.push_back(joint);
    JointLaneCount = static_cast<int>(JointLanes.size());
  }
  void AddVehicle(const AIVehicleLaneData& rec) {
    ActiveAIVehicles.push_back(rec);
    TotalActiveAIVehicles = static_cast<int>(ActiveAIVehicles.size());
  }
  void RemoveVehicleAt(int index) {
    ActiveAIVehicles.erase(ActiveAIVehicles.begin() + index);
    TotalActiveAIVehicles = static_cast<int>(ActiveAIVehicles.size());
  }
  void ClearVehicles() {
    ActiveAIVehicles.clear();
    TotalActiveAIVehicles = 0;
    TotalInactiveAIVehicles = 0;
  }
};

struct TrafficRoadData {
  Ref<GameObject> RoadObj;
  int LaneCount = 0;
  int IntersectionID = -1;
  bool RoadClosed = false;
  std::vector<TrafficLaneData> Lanes;

  TrafficRoadData() = default;
  TrafficLaneData& AddLane(TrafficLaneData lane) {
    Lanes.push_back(std::move(lane));
    LaneCount = static_cast<int>(Lanes.size());
    return Lanes.back();
  }
  bool IsIntersection() const { return IntersectionID >= 0; }
};

struct MapTrafficData {
  int RoadCount = 0;
  std::vector<TrafficRoadData> RoadData;

  MapTrafficData() = default;
  TrafficRoadData& AddRoad(TrafficRoadData road) {
    RoadData.push_back(std::move(road));
    RoadCount = static_cast<int>(RoadData.size());
    return RoadData.back();
  }
};

// One traffic car (or, in the manager's template list, one template: VehicleObj and
// FleeWhenHitChance only).
struct VehicleTrafficData {
  Ref<GameObject> VehicleObj;
  Ref<RigidBody> VehicleRigidbody;
  std::vector<Ref<GameObject>> Wheels;
  Ref<AudioSource> HornAudio;
  float Speed = 0.0f;
  float FleeWhenHitChance = 0.0f;
  float TimeSinceLastValidRaycast = 0.0f;
  Vec3 RaycastUpVector;
  float LastYPoint = 0.0f;
  float RaycastYPoint = 0.0f;
  float LastYBezierPos = 0.0f;
  Vec3 LastTargetPosition;
  Vec3 LaneChangePositionOffset;
  Ref<AICarHandler> CarHandler;
  bool IsOnRoad = false;
  bool IsChangingLane = false;
  bool IsAllowedOffRoadMovement = false;
  // Set by the car's handler when its tick has nothing to do (on its lane, undamaged, lights
  // off, the last hit long past) and cleared by anything that changes that: the manager then
  // leaves the handler alone, which spares a visit to every car's component each frame.
  bool HandlerAtRest = false;

  VehicleTrafficData() = default;
  VehicleTrafficData(GameObject* InObj, std::vector<Ref<GameObject>> InWheels, AudioSource* InHornAudio,
                     RigidBody* InRigidbody, AICarHandler* InCarHandler);
};

// One pooled collision-spark effect; silent until triggered.
struct SparkData {
  Ref<GameObject> Obj;
  Ref<ParticleSystem> Particle;

  SparkData() = default;
  explicit SparkData(GameObject* InObj);
};

// ----- scene data -----
// A map in a scene file: {"RoadData": [{"RoadObj": "City/Traffic/Road 3", "IntersectionID": -1}]}.
// The lanes of a road are the lane start objects under its RoadObj, built when the level loads.
KERB_RECORD(TrafficRoadData, "traffic road")
KERB_RECORD(MapTrafficData, "traffic map")
// A car template entry: {"VehicleObj": "TrafficSedan", "FleeWhenHitChance": 0.5}, the
// object being a template's name.
KERB_RECORD(VehicleTrafficData, "traffic car template")

}  // namespace kerb
