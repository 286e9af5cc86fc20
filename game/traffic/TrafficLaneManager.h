// The city traffic of a level: the authored lane maps, the monitored transforms (the player),
// the frame and physics-step loops with the per-road lane movement, level of detail and road
// alignment, road closing, the spark pool and removing all traffic over frames. Spawning is
// TrafficSpawner's, the blockage and joining rules TrafficBlockage's, the mode bands
// TrafficLevelOfDetail's; the manager offers them under its own names.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/graphics/Material.h"
#include "game/traffic/TrafficBlockage.h"
#include "game/traffic/TrafficLevelOfDetail.h"
#include "game/traffic/TrafficTypes.h"

namespace kerb {

class PhysicsWorld;

// Why the last spawn attempt placed no car (for callers that count their attempts).
enum class SpawnRefusal { None, NoActiveMap, NoRoads, NoLanes, NoTemplates, Despawning, Intersection,
                          Blocked, NearPlayer, BadTemplate };
const char* SpawnRefusalName(SpawnRefusal r);

class TrafficLaneManager : public Component {
  KERB_COMPONENT(TrafficLaneManager)
 public:
  // ----- designer settings -----
  // How should the traffic act when the player crashes into them? (Note: Selecting nothing
  // also makes them into solid objects which cannot be pushed)
  ActionWhenHit TrafficActionWhenHit = ActionWhenHit::NothingIgnoreCollisions;
  // Moving far cars underground is best unless there are very many cars (more than 200).
  ActionWhenFar TrafficActionWhenFar = ActionWhenFar::MoveInactiveUnderground;
  // Match it to the camera's movement; switch it if the cars jitter.
  UpdateModes UpdateMovementOn = UpdateModes::EveryFrame;
  // When to update the vehicle calculations.
  UpdateModes UpdateCalculationsOn = UpdateModes::EveryFrame;
  // Stopping distance between traffic. Setting this too low may cause vehicles to drive inside each other.
  float DistanceBetweenVehicles = 10.0f;
  float AveragePlayerMass = 1000.0f;
  // When true traffic will wait behind cars knocked off their rails, otherwise they'll smash
  // through them like they don't exist.
  bool StopForOffRoadCars = true;
  // If a single car on a road is too far from the player then all no more vehicle calculations
  // will be ran on that road this frame. Do not use with long roads!
  bool ShortRoadOptimization = false;
  // When enabled vehicles will only raycast when they are spawned (vehicles spawn as you come in range of them).
  bool OnlyRaycastWhenActivated = false;
  // When enabled vehicles will never raycast and their Y position is determined based on the
  // road points and beziers only (Useful if the entire map is flat).
  bool NeverRaycast = false;
  // Logs some extra editor only debug information.
  bool EditorDebugMode = false;
  std::vector<MapTrafficData> TrafficData;
  std::vector<VehicleTrafficData> CarTemplates;
  // Layer masks; a RoadLayer of 0 means the layer named "Road".
  LayerMask RoadLayer = 0;
  LayerMask PlayerLayer = 0;
  LayerMask AILayer = 0;
  LayerMask ObstacleLayer = 0;
  TemplateRef HitParticle;
  // An audio source in your project to use to play vehicle collision sounds. It will be moved
  // to the position of collision on impact.
  Ref<AudioSource> HitSource;
  AudioClipPtr BigHitSound;
  AudioClipPtr SmallHitSound;
  // Burnt car material used after a car has been destroyed and explodes.
  std::shared_ptr<Material> BurntMaterial;
  TemplateRef SmokeParticlesTemplate;
  TemplateRef FireParticlesTemplate;
  TemplateRef ExplosionParticlesTemplate;

  static void Reflect(ClassBuilder<TrafficLaneManager>& c);

  // ----- run-time state -----
  static TrafficLaneManager* Instance;
  // A deque so that a car's record keeps its address while later cars are appended.
  std::deque<VehicleTrafficData> CarObjects;
  std::vector<SparkData> SparkPool;
  int SparkID = 0;
  int CachedGraphicsTier = 1;
  Vec3 DespawnCarPosition{0, -10000, 0};
  float LaneWidth = 2.0f;
  int CachedActiveMap = -1;
  MapTrafficData* ActiveMapTrafficData = nullptr;
  std::vector<Ref<GameObject>> TrafficMonitoredTransforms;
  int CachedTrafficMonitoredTransformCount = 0;
  int CalcMode0Count = 0, CalcMode1Count = 0, CalcMode2Count = 0, CalcMode3Count = 0;
  int RaycastsThisFrame = 0;
  int MaxRaycastsPerFrame = 0;

  int GetTotalAIVehicles() const { return TotalAIVehicles; }
  // The count is kept by spawning and removing, never written over (the loops and the next
  // VehicleID rely on it): a write asks for that many cars. More are spawned by the usual
  // rules, 0 removes all traffic, and a smaller number is refused with a warning (no single
  // car is ever removed). Returns the count afterwards.
  int SetTotalAIVehicles(int v);
  int GetMapCount() const { return MapCount; }
  void SetMapCount(int v) { MapCount = v; }
  SpawnRefusal LastSpawnRefusal() const { return lastRefusal_; }
  bool IsDespawning() const { return despawning_; }

  // ----- hooks -----
  void OnCreate() override;
  void OnStart() override;
  void OnFrame() override;
  void OnPhysicsStep() override;
  void OnDestroyed() override;

  // ----- map, monitored transforms, spawning -----
  void SetActiveMap(int MapID);
  void AddMonitoredTransform(GameObject* InTransform);
  void RemoveMonitoredTransform(GameObject* InTransform);
  void ClearMonitoredTransforms();
  void SpawnRandomTrafficVehicle(int ForceRoad, int ForceLane);
  // Places a car at the given progress of a lane without the spawn's distance tests (scripted
  // scenes and tests); returns its VehicleID, or -1 when refused.
  int SpawnTrafficVehicleAt(int RoadID, int LaneID, float Progress);
  // Repeats random spawns until `wantedCars` exist or `maxAttempts` were made; the refused
  // attempts are logged once, counted by reason. Returns the number of cars placed.
  int SpawnTrafficUntil(int wantedCars, int maxAttempts);
  // Fills the ordinary roads' lanes in order until `wantedCars` exist: cars at free places
  // along each lane, 1.2 keeping distances apart and clear of the cars already there, none on
  // a lane starting within 100 units of a monitored transform. No random draws, so the same
  // level gives the same cars (dense traffic for benchmarks). Returns the number placed.
  int FillLanesUntil(int wantedCars);
  void DespawnAllTraffic();
  void CloseRoad(int RoadID);
  void CloseIntersection(int IntersectionID);
  void ResetAllClosedRoads();
  TrafficLaneData& GetLane(const JointLaneData& LaneData);
  std::deque<VehicleTrafficData>& GetCarData() { return CarObjects; }
  void CreateSparkPool();
  void ActivateSparkAt(Vec3 InPos);
  static Vec2 GetVector2NoY(Vec3 v) { return {v.x, v.z}; }
  static Vec3 GetVector3CustomY(Vec2 Input, float CustomY) { return {Input.x, CustomY, Input.y}; }

  // ----- movement, level of detail, alignment -----
  void UpdateAIMovement(TrafficRoadData& CurRoad, float DeltaTime);
  float UpdateAICalculationMode(AIVehicleLaneData& LaneData, TrafficLaneData& CurLane, Vec3 Position);
  void AlignToRoad(VehicleTrafficData& CurCarData, TrafficLaneData& CurLane, AIVehicleLaneData& CurVehicleLaneData,
                   Vec3 WantedVehiclePosition, float DeltaTime, bool ForceRaycast);

  // ----- blockage and joining -----
  BlockageType GetTrafficBlockState(TrafficLaneData& SelectedLane, float MinProgress, float MaxProgress);
  BlockageType IsVehicleInProgress(TrafficLaneData& SelectedLane, float MinProgress, int CalculationMode,
                                   float DistanceMultiplier);
  bool CanJoinLane(TrafficLaneData& NewLane, AIVehicleLaneData& CurVehicleLaneData, float CarDistance,
                   bool IsRoadChange);

  // ----- the lane network -----
  // Builds the lanes of every road given by its RoadObj from the lane start objects under it
  // (once; roads whose lanes were given as records are kept) and checks the lane caches.
  // Returns the number of problems logged.
  int BuildTrafficNetwork();
  bool networkBuilt() const { return networkBuilt_; }
  // Lane length as the movement uses it: never below a millimetre, so no step divides by zero.
  static float SafeLength(TrafficLaneData& lane);

 private:
  friend class TrafficSpawner;
  // The blockage rules over the active map, with the monitored transforms where they are now.
  TrafficBlockage Blockage();
  void FrameLoop();
  void PhysicsLoop();
  // Returns false when the physics loop must end at once (a car without a rigid body).
  bool PlaceRoad(TrafficRoadData& road, bool physicsStep);
  void PlaceCar(VehicleTrafficData& car);
  Routine DespawnRoutine();
  float SqrDistanceToMonitored(Vec3 p) const;

  int TotalAIVehicles = 0;
  int MapCount = 0;
  bool despawning_ = false;
  bool networkBuilt_ = false;
  SpawnRefusal lastRefusal_ = SpawnRefusal::None;
  PhysicsWorld* physics_ = nullptr;
  std::vector<TrafficBlockage::Monitored> monitoredNow_;
  LayerMask roadByName_ = 0;
  bool roadByNameKnown_ = false;
};

}  // namespace kerb
