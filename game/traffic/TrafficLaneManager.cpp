// The traffic manager: creation, maps, spawning, the two loops with the placement pass,
// removal over frames, sparks; then the lane movement with level of detail and alignment,
// and the blockage and joining queries it asks.
#include "game/traffic/TrafficLaneManager.h"

#include <cfloat>
#include <cmath>
#include <map>

#include "game/traffic/TrafficGraphicsTier.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"
#include "game/traffic/LaneBezierHandler.h"
#include "game/traffic/TrafficNetwork.h"
#include "game/traffic/VehicleRefData.h"

namespace kerb {

KERB_REGISTER_COMPONENT(TrafficLaneManager)

TrafficLaneManager* TrafficLaneManager::Instance = nullptr;

namespace {
constexpr float kCruiseSpeed = 15.0f;  // world units per second at lane speed 1
}

const char* SpawnRefusalName(SpawnRefusal r) {
  switch (r) {
    case SpawnRefusal::None: return "none";
    case SpawnRefusal::NoActiveMap: return "no active map";
    case SpawnRefusal::NoRoads: return "map without roads";
    case SpawnRefusal::NoLanes: return "road without lanes";
    case SpawnRefusal::NoTemplates: return "no car templates";
    case SpawnRefusal::Despawning: return "traffic being removed";
    case SpawnRefusal::Intersection: return "intersection road";
    case SpawnRefusal::Blocked: return "lane blocked";
    case SpawnRefusal::NearPlayer: return "lane start near the player";
    case SpawnRefusal::BadTemplate: return "template without VehicleRefData";
  }
  return "?";
}

void TrafficLaneManager::Reflect(ClassBuilder<TrafficLaneManager>& c) {
  c.Field("TrafficActionWhenHit", &TrafficLaneManager::TrafficActionWhenHit)
      .Field("TrafficActionWhenFar", &TrafficLaneManager::TrafficActionWhenFar)
      .Field("UpdateMovementOn", &TrafficLaneManager::UpdateMovementOn)
      .Field("UpdateCalculationsOn", &TrafficLaneManager::UpdateCalculationsOn)
      .Field("DistanceBetweenVehicles", &TrafficLaneManager::DistanceBetweenVehicles)
      .Field("AveragePlayerMass", &TrafficLaneManager::AveragePlayerMass)
      .Field("StopForOffRoadCars", &TrafficLaneManager::StopForOffRoadCars)
      .Field("ShortRoadOptimization", &TrafficLaneManager::ShortRoadOptimization)
      .Field("OnlyRaycastWhenActivated", &TrafficLaneManager::OnlyRaycastWhenActivated)
      .Field("NeverRaycast", &TrafficLaneManager::NeverRaycast)
      .Field("EditorDebugMode", &TrafficLaneManager::EditorDebugMode)
      .Field("TrafficData", &TrafficLaneManager::TrafficData)
      .Field("CarTemplates", &TrafficLaneManager::CarTemplates)
      .Field("RoadLayer", &TrafficLaneManager::RoadLayer)
      .Field("PlayerLayer", &TrafficLaneManager::PlayerLayer)
      .Field("AILayer", &TrafficLaneManager::AILayer)
      .Field("ObstacleLayer", &TrafficLaneManager::ObstacleLayer)
      .Field("HitParticle", &TrafficLaneManager::HitParticle)
      .Field("HitSource", &TrafficLaneManager::HitSource)
      .Field("BigHitSound", &TrafficLaneManager::BigHitSound)
      .Field("SmallHitSound", &TrafficLaneManager::SmallHitSound)
      .Field("BurntMaterial", &TrafficLaneManager::BurntMaterial)
      .Field("SmokeParticlesTemplate", &TrafficLaneManager::SmokeParticlesTemplate)
      .Field("FireParticlesTemplate", &TrafficLaneManager::FireParticlesTemplate)
      .Field("ExplosionParticlesTemplate", &TrafficLaneManager::ExplosionParticlesTemplate)
      .Operation("SetActiveMap", &TrafficLaneManager::SetActiveMap)
      .Operation("DespawnAllTraffic", &TrafficLaneManager::DespawnAllTraffic)
      .Operation("CloseRoad", &TrafficLaneManager::CloseRoad)
      .Operation("CloseIntersection", &TrafficLaneManager::CloseIntersection)
      .Operation("ResetAllClosedRoads", &TrafficLaneManager::ResetAllClosedRoads)
      .Operation("ClearMonitoredTransforms", &TrafficLaneManager::ClearMonitoredTransforms);
}

// ===================================================================== creation and maps

void TrafficLaneManager::OnCreate() {
  if (!Instance) Instance = this;
  CachedGraphicsTier = TrafficGraphicsTier(world());
  physics_ = &world().Module<PhysicsWorld>();
  CreateSparkPool();
}

void TrafficLaneManager::OnStart() {
  if (!networkBuilt_) BuildTrafficNetwork();
}

void TrafficLaneManager::OnDestroyed() {
  if (Instance == this) Instance = nullptr;
}

int TrafficLaneManager::BuildTrafficNetwork() {
  networkBuilt_ = true;
  int problems = 0;
  for (size_t m = 0; m < TrafficData.size(); ++m) problems += TrafficNetwork::Build(TrafficData[m], static_cast<int>(m));
  // Reported here, once per template; a spawn that draws such a template is refused quietly.
  for (size_t i = 0; i < CarTemplates.size(); ++i) {
    const VehicleTrafficData& tmpl = CarTemplates[i];
    if (tmpl.VehicleObj && tmpl.VehicleObj->GetComponent<VehicleRefData>()) continue;
    Log::Error("TrafficLaneManager '{}': car template {} ('{}') has no VehicleRefData; it is never spawned",
               gameObject().name(), i, tmpl.VehicleObj ? tmpl.VehicleObj->name() : std::string("(none)"));
    ++problems;
  }
  return problems;
}

void TrafficLaneManager::SetActiveMap(int MapID) {
  if (!networkBuilt_) BuildTrafficNetwork();
  if (MapID < 0 || MapID >= static_cast<int>(TrafficData.size())) {
    Log::Error("TrafficLaneManager: there is no traffic map {} (the level has {})", MapID, TrafficData.size());
    return;
  }
  CachedActiveMap = MapID;
  ActiveMapTrafficData = &TrafficData[static_cast<size_t>(MapID)];
  ResetAllClosedRoads();
}

void TrafficLaneManager::ResetAllClosedRoads() {
  if (!ActiveMapTrafficData) return;
  for (auto& road : ActiveMapTrafficData->RoadData) road.RoadClosed = false;
}

void TrafficLaneManager::CloseRoad(int RoadID) {
  if (!ActiveMapTrafficData || RoadID < 0 || RoadID >= ActiveMapTrafficData->RoadCount) return;
  ActiveMapTrafficData->RoadData[static_cast<size_t>(RoadID)].RoadClosed = true;
}

void TrafficLaneManager::CloseIntersection(int IntersectionID) {
  if (!ActiveMapTrafficData) return;
  for (auto& road : ActiveMapTrafficData->RoadData)
    if (road.IntersectionID == IntersectionID) road.RoadClosed = true;
}

TrafficLaneData& TrafficLaneManager::GetLane(const JointLaneData& LaneData) {
  return ActiveMapTrafficData->RoadData[static_cast<size_t>(LaneData.RoadID)].Lanes[static_cast<size_t>(LaneData.LaneID)];
}

void TrafficLaneManager::AddMonitoredTransform(GameObject* InTransform) {
  TrafficMonitoredTransforms.push_back(InTransform);
  ++CachedTrafficMonitoredTransformCount;
}

void TrafficLaneManager::RemoveMonitoredTransform(GameObject* InTransform) {
  for (size_t i = TrafficMonitoredTransforms.size(); i-- > 0;)
    if (TrafficMonitoredTransforms[i].get() == InTransform) {
      TrafficMonitoredTransforms.erase(TrafficMonitoredTransforms.begin() + static_cast<long>(i));
      --CachedTrafficMonitoredTransformCount;
    }
}

void TrafficLaneManager::ClearMonitoredTransforms() {
  TrafficMonitoredTransforms.clear();
  CachedTrafficMonitoredTransformCount = 0;
}

// ===================================================================== sparks

void TrafficLaneManager::CreateSparkPool() {
  if (!HitParticle) return;
  for (int i = 0; i < 5; ++i) {
    GameObject* o = world().Instantiate(*HitParticle.tmpl, Vec3{}, Quat::Identity());
    if (o) SparkPool.emplace_back(o);
  }
}

void TrafficLaneManager::ActivateSparkAt(Vec3 InPos) {
  if (SparkPool.empty()) return;
  SparkID = ClampInt(SparkID, 0, static_cast<int>(SparkPool.size()) - 1);
  SparkData& spark = SparkPool[static_cast<size_t>(SparkID)];
  if (spark.Obj) spark.Obj->transform().SetPosition(InPos);
  if (spark.Particle) spark.Particle->Play(true);
  SparkID = SparkID + 1 > 4 ? 0 : SparkID + 1;
}

// ===================================================================== spawning

void TrafficLaneManager::SpawnRandomTrafficVehicle(int ForceRoad, int ForceLane) {
  lastRefusal_ = SpawnRefusal::None;
  if (!ActiveMapTrafficData || CachedActiveMap < 0) return (void)Refuse(SpawnRefusal::NoActiveMap);
  if (despawning_) return (void)Refuse(SpawnRefusal::Despawning);
  MapTrafficData& map = *ActiveMapTrafficData;
  if (map.RoadCount < 1) return (void)Refuse(SpawnRefusal::NoRoads);
  if (CarTemplates.empty()) return (void)Refuse(SpawnRefusal::NoTemplates);
  Random& rng = world().random();
  if (ForceRoad < 0) ForceRoad = rng.Range(0, map.RoadCount);
  if (ForceRoad >= map.RoadCount) return (void)Refuse(SpawnRefusal::NoRoads);
  TrafficRoadData& road = map.RoadData[static_cast<size_t>(ForceRoad)];
  if (road.IntersectionID >= 0) return (void)Refuse(SpawnRefusal::Intersection);
  if (road.LaneCount < 1) return (void)Refuse(SpawnRefusal::NoLanes);
  if (ForceLane < 0) ForceLane = rng.Range(0, road.LaneCount);
  if (ForceLane >= road.LaneCount) return (void)Refuse(SpawnRefusal::NoLanes);
  TrafficLaneData& lane = road.Lanes[static_cast<size_t>(ForceLane)];
  if (!lane.Bezier) return (void)Refuse(SpawnRefusal::NoLanes);

  float p = rng.Range(0.0f, 1.0f);
  float L = SafeLength(lane);
  if (IsVehicleInProgress(lane, p - DistanceBetweenVehicles / L, 0, 2.0f) != BlockageType::None)
    return (void)Refuse(SpawnRefusal::Blocked);
  Vec3 start = lane.Bezier->GetPosition(0.0f, true);
  for (auto& t : TrafficMonitoredTransforms)
    if (t && (t->transform().position() - start).SqrLength() < 100.0f * 100.0f)
      return (void)Refuse(SpawnRefusal::NearPlayer);

  CreateCarOnLane(lane, p, rng.Range(0, static_cast<int>(CarTemplates.size())));
}

int TrafficLaneManager::SpawnTrafficVehicleAt(int RoadID, int LaneID, float Progress) {
  lastRefusal_ = SpawnRefusal::None;
  if (!ActiveMapTrafficData) return Refuse(SpawnRefusal::NoActiveMap), -1;
  if (despawning_) return Refuse(SpawnRefusal::Despawning), -1;
  if (CarTemplates.empty()) return Refuse(SpawnRefusal::NoTemplates), -1;
  if (RoadID < 0 || RoadID >= ActiveMapTrafficData->RoadCount) return Refuse(SpawnRefusal::NoRoads), -1;
  TrafficRoadData& road = ActiveMapTrafficData->RoadData[static_cast<size_t>(RoadID)];
  if (LaneID < 0 || LaneID >= road.LaneCount || !road.Lanes[static_cast<size_t>(LaneID)].Bezier)
    return Refuse(SpawnRefusal::NoLanes), -1;
  return CreateCarOnLane(road.Lanes[static_cast<size_t>(LaneID)], Clamp01(Progress),
                         world().random().Range(0, static_cast<int>(CarTemplates.size())));
}

int TrafficLaneManager::CreateCarOnLane(TrafficLaneData& lane, float p, int templateIndex) {
  // Checked before the lane record is added, so a bad template never leaves a record
  // without its car.
  const VehicleTrafficData& tmpl = CarTemplates[static_cast<size_t>(templateIndex)];
  if (!tmpl.VehicleObj || !tmpl.VehicleObj->GetComponent<VehicleRefData>()) {
    Refuse(SpawnRefusal::BadTemplate);
    return -1;
  }
  Vec3 start = lane.Bezier->GetPosition(0.0f, true);
  int id = static_cast<int>(CarObjects.size());
  lane.AddVehicle(AIVehicleLaneData(id, p, 1.0f, 4));
  ++TotalAIVehicles;
  GameObject* car = world().Instantiate(*tmpl.VehicleObj, start, lane.Bezier->GetDirection(0.0f));
  auto* refs = car->GetComponent<VehicleRefData>();
  CarObjects.emplace_back(car, refs->Wheels, refs->HornAudio.get(), refs->Rigidbody.get(), refs->CarHandlerScript.get());
  VehicleTrafficData& data = CarObjects.back();
  if (RigidBody* rb = data.VehicleRigidbody.get()) {
    rb->detectCollisions = false;
    rb->mass *= AveragePlayerMass / 6000.0f;
  }
  if (AICarHandler* handler = data.CarHandler.get())
    handler->Setup(data.VehicleRigidbody.get(), &data, refs->HazardLightsOff.get(), refs->HazardLightsOn.get());
  UpdateAICalculationMode(lane.ActiveAIVehicles.back(), lane, start);
  return id;
}

int TrafficLaneManager::SpawnTrafficUntil(int wantedCars, int maxAttempts) {
  int before = TotalAIVehicles;
  std::map<SpawnRefusal, int> refused;
  int attempts = 0;
  while (TotalAIVehicles < wantedCars && attempts < maxAttempts) {
    ++attempts;
    SpawnRandomTrafficVehicle(-1, -1);
    if (lastRefusal_ != SpawnRefusal::None) ++refused[lastRefusal_];
    // Nothing can change between attempts for these: stop instead of burning the budget.
    if (lastRefusal_ == SpawnRefusal::NoActiveMap || lastRefusal_ == SpawnRefusal::NoRoads ||
        lastRefusal_ == SpawnRefusal::NoTemplates || lastRefusal_ == SpawnRefusal::Despawning)
      break;
  }
  if (!refused.empty()) {
    std::string reasons;
    for (auto& [r, n] : refused) reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + SpawnRefusalName(r);
    int total = 0;
    for (auto& [r, n] : refused) total += n;
    if (TotalAIVehicles < wantedCars)
      Log::Warning("Traffic: {} of {} cars placed after {} attempts; refused: {}", TotalAIVehicles, wantedCars, attempts, reasons);
    else
      Log::Info("Traffic: {} cars placed in {} attempts; {} refused: {}", TotalAIVehicles, attempts, total, reasons);
  }
  return TotalAIVehicles - before;
}

// ===================================================================== removal

void TrafficLaneManager::DespawnAllTraffic() {
  if (TotalAIVehicles <= 0 || CachedActiveMap < 0 || despawning_) return;
  StartRoutine(DespawnRoutine());
}

Routine TrafficLaneManager::DespawnRoutine() {
  despawning_ = true;
  TotalAIVehicles = 0;
  for (size_t i = 0; i < CarObjects.size(); ++i) {
    if (GameObject* o = CarObjects[i].VehicleObj.get()) world().Destroy(o);
    if (i % 20 == 0) co_await NextFrame();
  }
  CarObjects.clear();
  if (ActiveMapTrafficData)
    for (auto& road : ActiveMapTrafficData->RoadData)
      for (auto& lane : road.Lanes) lane.ClearVehicles();
  // The ray budget is worked out from these: no removed car may keep counting.
  CalcMode0Count = CalcMode1Count = CalcMode2Count = CalcMode3Count = 0;
  despawning_ = false;
}

// ===================================================================== the loops

void TrafficLaneManager::OnFrame() { FrameLoop(); }
void TrafficLaneManager::OnPhysicsStep() { PhysicsLoop(); }

void TrafficLaneManager::FrameLoop() {
  if (TotalAIVehicles < 1 || CachedTrafficMonitoredTransformCount < 1 || CachedActiveMap < 0 || !ActiveMapTrafficData)
    return;
  RaycastsThisFrame = 0;
  float f = CachedGraphicsTier == 0 ? 1.75f : 2.0f;
  MaxRaycastsPerFrame =
      static_cast<int>(std::ceil(static_cast<float>(CalcMode1Count + CalcMode0Count + CalcMode2Count) / 5.0f * f));
  if (UpdateMovementOn == UpdateModes::EveryPhysicsStep && UpdateCalculationsOn == UpdateModes::EveryPhysicsStep) return;
  float dt = world().time().deltaTime();
  MapTrafficData& map = *ActiveMapTrafficData;
  for (int r = 0; r < map.RoadCount; ++r) {
    TrafficRoadData& road = map.RoadData[static_cast<size_t>(r)];
    if (UpdateCalculationsOn == UpdateModes::EveryFrame) UpdateAIMovement(road, dt);
    if (UpdateMovementOn == UpdateModes::EveryFrame) PlaceRoad(road, false);
  }
}

void TrafficLaneManager::PhysicsLoop() {
  if (TotalAIVehicles < 1 || CachedTrafficMonitoredTransformCount < 1 || CachedActiveMap < 0 || !ActiveMapTrafficData)
    return;
  float dt = world().time().fixedDeltaTime();
  MapTrafficData& map = *ActiveMapTrafficData;
  for (int r = 0; r < map.RoadCount; ++r) {
    TrafficRoadData& road = map.RoadData[static_cast<size_t>(r)];
    if (UpdateCalculationsOn == UpdateModes::EveryPhysicsStep) UpdateAIMovement(road, dt);
    if (!PlaceRoad(road, true)) return;
  }
}

void TrafficLaneManager::PlaceCar(VehicleTrafficData& car) {
  if (!car.IsOnRoad && !car.IsAllowedOffRoadMovement) return;
  RigidBody* rb = car.VehicleRigidbody.get();
  GameObject* obj = rb ? &rb->gameObject() : car.VehicleObj.get();
  if (!obj) return;
  Vec3 target = car.LastTargetPosition;
  if ((car.IsAllowedOffRoadMovement || car.IsChangingLane) && obj->transform().position() != DespawnCarPosition)
    target += car.LaneChangePositionOffset;
  obj->transform().SetPosition(target);
}

bool TrafficLaneManager::PlaceRoad(TrafficRoadData& road, bool physicsStep) {
  for (int l = 0; l < road.LaneCount; ++l) {
    TrafficLaneData& lane = road.Lanes[static_cast<size_t>(l)];
    for (int i = 0; i < lane.TotalActiveAIVehicles; ++i) {
      AIVehicleLaneData& rec = lane.ActiveAIVehicles[static_cast<size_t>(i)];
      if (rec.CalculationMode >= 3) {
        if (ShortRoadOptimization) return true;
        continue;
      }
      VehicleTrafficData& car = CarObjects[static_cast<size_t>(rec.VehicleID)];
      if (!physicsStep) {
        PlaceCar(car);
        continue;
      }
      if (!car.VehicleRigidbody) return false;
      AICarHandler* handler = car.CarHandler.get();
      if (!car.IsOnRoad && !car.IsAllowedOffRoadMovement && handler) handler->TrafficAIFixedUpdate();
      if (UpdateMovementOn == UpdateModes::EveryPhysicsStep && !(handler && handler->IsDestroyed)) PlaceCar(car);
    }
  }
  return true;
}

// ===================================================================== lane movement

float TrafficLaneManager::SafeLength(TrafficLaneData& lane) {
  float L = lane.Bezier ? lane.Bezier->GetLength(10, false) : 0.0f;
  return L > 1e-3f ? L : 1e-3f;
}

void TrafficLaneManager::UpdateAIMovement(TrafficRoadData& CurRoad, float DeltaTime) {
  for (int l = 0; l < CurRoad.LaneCount; ++l) {
    TrafficLaneData& lane = CurRoad.Lanes[static_cast<size_t>(l)];
    if (lane.TotalActiveAIVehicles < 1 || !lane.Bezier) continue;
    float L = SafeLength(lane);
    for (int i = lane.TotalActiveAIVehicles - 1; i >= 0; --i) {
      AIVehicleLaneData& rec = lane.ActiveAIVehicles[static_cast<size_t>(i)];
      VehicleTrafficData& car = CarObjects[static_cast<size_t>(rec.VehicleID)];
      // 1. the car's own tick (far cars never touch their component: it saves a cache miss per car)
      if (rec.CalculationMode <= 2)
        if (AICarHandler* handler = car.CarHandler.get()) handler->TrafficAIUpdate();

      // 2. a car knocked off its lane
      if (!car.IsOnRoad) {
        AICarHandler* handler = car.CarHandler.get();
        if (rec.TimeUntilNextDistanceCheck > 0.0f) {
          rec.TimeUntilNextDistanceCheck -= DeltaTime;
        } else {
          Vec3 at = handler ? handler->transform().position() : (car.VehicleObj ? car.VehicleObj->transform().position() : Vec3{});
          float t = UpdateAICalculationMode(rec, lane, at);
          if (rec.CalculationMode >= 3) {
            car.IsOnRoad = true;
            car.IsAllowedOffRoadMovement = false;
            if (handler) handler->ResetVehicle();
            if (RigidBody* rb = car.VehicleRigidbody.get()) {
              rb->isKinematic = true;
              rb->useGravity = false;
            }
          } else {
            rec.TimeUntilNextDistanceCheck = t;
          }
        }
        if (TrafficActionWhenHit != ActionWhenHit::SmartAIDynamicallyRejoin) continue;
        // The record waits where its car left the lane: run on at lane speed it would be a
        // target the car, planning for seconds and driving off the road, could never catch.
        rec.TimeUntilNextProgressCheck -= DeltaTime;
        rec.TimeUntilNextDistanceCheck -= DeltaTime;
        rec.TimeUntilHornCanBeUsedAgain -= DeltaTime;
        continue;
      }

      // 3. the lane step
      car.Speed = rec.VehicleSpeed;
      Vec3 W;
      if (rec.CalculationMode < 3 || rec.TimeUntilNextDistanceCheck <= 0.0f)
        W = lane.Bezier->GetPosition(rec.VehicleProgress, rec.CalculationMode < 3);
      if (car.IsOnRoad && rec.TimeUntilNextDistanceCheck <= 0.0f)
        rec.TimeUntilNextDistanceCheck = UpdateAICalculationMode(rec, lane, W);

      if (rec.TimeUntilNextProgressCheck <= 0.0f) {
        BlockageType r = IsVehicleInProgress(lane, rec.VehicleProgress, rec.CalculationMode, 1.0f);
        if (r == BlockageType::None && rec.VehicleProgress < 1.0f) {
          if (rec.VehicleSpeed < 1.0f) rec.VehicleSpeed += DeltaTime;
        } else {
          if ((rec.CalculationMode == 0 || rec.CalculationMode == 1) && r == BlockageType::Player &&
              rec.TimeUntilHornCanBeUsedAgain <= 0.0f) {
            rec.TimeUntilHornCanBeUsedAgain = world().random().Range(1.0f, 5.0f);
            if (AudioSource* horn = car.HornAudio.get()) {
              horn->pitch = world().random().Range(0.9f, 1.1f);
              horn->Play();
            }
          }
          if (rec.VehicleProgress >= 1.0f) {
            if (rec.VehicleSpeed <= 0.0f) {
              static constexpr float kWait[4] = {0.1f, 0.25f, 0.5f, 1.5f};
              rec.TimeUntilNextProgressCheck = kWait[ClampInt(rec.CalculationMode, 0, 3)];
            }
          } else {
            rec.VehicleSpeed = 0.0f;
          }
        }
        rec.LastBlockageReason = r;
      }

      if (rec.CalculationMode <= 2 && rec.VehicleSpeed > 0.0f) AlignToRoad(car, lane, rec, W, DeltaTime, false);

      rec.VehicleProgress = MoveTowards(rec.VehicleProgress, 1.0f, rec.VehicleSpeed / L * DeltaTime * kCruiseSpeed);

      if (rec.VehicleProgress >= 1.0f) {
        rec.VehicleProgress = 1.0f;
        if (lane.JointLaneCount < 1) {
          rec.VehicleSpeed = 0.0f;
          rec.TimeUntilNextProgressCheck = 10.0f;
        } else {
          bool allAccept = true;
          for (int j = 0; j < lane.JointLaneCount && allAccept; ++j) {
            TrafficLaneData& next = GetLane(lane.JointLanes[static_cast<size_t>(j)]);
            allAccept = CanJoinLane(next, rec, DistanceBetweenVehicles / SafeLength(next), true);
          }
          if (allAccept) {
            const JointLaneData& pick = lane.JointLanes[static_cast<size_t>(world().random().Range(0, lane.JointLaneCount))];
            AIVehicleLaneData moved(rec.VehicleID, 0.0f, rec.VehicleSpeed, rec.CalculationMode);
            // Timers are not carried over: the new record starts as a fresh arrival.
            GetLane(pick).AddVehicle(moved);
            lane.RemoveVehicleAt(i);
            continue;
          }
          rec.VehicleSpeed = 0.0f;
          if (rec.CalculationMode >= 3) rec.TimeUntilNextProgressCheck = 1.0f;
          else if (rec.CalculationMode == 2) rec.TimeUntilNextProgressCheck = 0.5f;
        }
      }

      rec.TimeUntilNextProgressCheck -= DeltaTime;
      rec.TimeUntilNextDistanceCheck -= DeltaTime;
      rec.TimeUntilHornCanBeUsedAgain -= DeltaTime;
    }
  }
}

float TrafficLaneManager::SqrDistanceToMonitored(Vec3 p) const {
  float best = FLT_MAX;
  for (const auto& t : TrafficMonitoredTransforms)
    if (GameObject* o = t.get()) best = std::min(best, (o->transform().position() - p).SqrLength());
  return best;
}

namespace {
void SwitchBody(RigidBody* rb, bool interpolate, bool kinematic, bool gravity, bool collisions) {
  if (!rb) return;
  rb->interpolation = interpolate ? RigidbodyInterpolation::Interpolate : RigidbodyInterpolation::None;
  rb->isKinematic = kinematic;
  rb->useGravity = gravity;
  rb->detectCollisions = collisions;
}
}  // namespace

float TrafficLaneManager::UpdateAICalculationMode(AIVehicleLaneData& LaneData, TrafficLaneData& CurLane, Vec3 Position) {
  VehicleTrafficData& car = CarObjects[static_cast<size_t>(LaneData.VehicleID)];
  float d2 = SqrDistanceToMonitored(Position);
  float k = CachedGraphicsTier == 0 ? 0.333f : 1.0f;
  int mode = d2 >= 40000.0f * k ? 3 : d2 >= 20000.0f * k ? 2 : d2 >= 1000.0f * k ? 1 : 0;
  bool onLane = car.IsOnRoad;
  if (mode == LaneData.CalculationMode) {
    switch (mode) {
      case 0: return 5.0f;
      case 1: return onLane ? 0.05f : 3.0f;
      case 2:
        if (onLane) AlignToRoad(car, CurLane, LaneData, Position, 1.0f, false);
        return onLane ? 0.2f : 3.0f;
      default: return 0.5f;
    }
  }
  int* counters[4] = {&CalcMode0Count, &CalcMode1Count, &CalcMode2Count, &CalcMode3Count};
  if (LaneData.CalculationMode >= 0 && LaneData.CalculationMode <= 3) --*counters[LaneData.CalculationMode];
  ++*counters[mode];
  LaneData.CalculationMode = mode;
  RigidBody* rb = car.VehicleRigidbody.get();
  AICarHandler* handler = car.CarHandler.get();
  auto wheels = [&](bool on) {
    if (handler) handler->SetWheelCollidersActive(on);
  };
  auto alignAndPlace = [&] {
    AlignToRoad(car, CurLane, LaneData, Position, 1.0f, true);
    if (GameObject* o = rb ? &rb->gameObject() : car.VehicleObj.get()) o->transform().SetPosition(car.LastTargetPosition);
  };
  switch (mode) {
    case 3:
      SwitchBody(rb, false, true, false, false);
      wheels(false);
      if (TrafficActionWhenFar == ActionWhenFar::MoveInactiveUnderground)
        if (GameObject* o = rb ? &rb->gameObject() : car.VehicleObj.get()) o->transform().SetPosition(DespawnCarPosition);
      return 0.5f;
    case 2:
      if (onLane) {
        SwitchBody(rb, false, true, false, false);
        wheels(false);
        alignAndPlace();
        return 0.2f;
      }
      SwitchBody(rb, false, false, true, true);
      wheels(true);
      return 3.0f;
    case 1:
      if (onLane) {
        SwitchBody(rb, false, true, false, true);
        wheels(false);
        alignAndPlace();
        return 0.05f;
      }
      SwitchBody(rb, false, false, true, true);
      wheels(true);
      return 3.0f;
    default:
      if (onLane) {
        alignAndPlace();
        SwitchBody(rb, true, true, false, true);
        wheels(false);
      } else {
        SwitchBody(rb, true, false, true, true);
        wheels(true);
      }
      return 5.0f;
  }
}

void TrafficLaneManager::AlignToRoad(VehicleTrafficData& CurCarData, TrafficLaneData& CurLane,
                                     AIVehicleLaneData& CurVehicleLaneData, Vec3 WantedVehiclePosition,
                                     float DeltaTime, bool ForceRaycast) {
  GameObject* obj = CurCarData.VehicleObj.get();
  if (!obj) return;
  Transform& tr = obj->transform();
  const Vec3 W = WantedVehiclePosition;
  float h = W.y;
  float f = DeltaTime * 10.0f;
  int mode = CurVehicleLaneData.CalculationMode;
  bool onLane = CurCarData.IsOnRoad;
  if (mode <= 2 && CurLane.Bezier) {
    float targetYaw = CurLane.Bezier->GetDirection(CurVehicleLaneData.VehicleProgress).EulerAngles().y;
    float newYaw = LerpAngle(tr.eulerAngles().y, targetYaw, f);
    if (!NeverRaycast) {
      CurCarData.LastYBezierPos = W.y;
      bool cast;
      float since = CurCarData.TimeSinceLastValidRaycast;
      if (ForceRaycast) cast = true;
      else if (OnlyRaycastWhenActivated) cast = false;
      else if (since < static_cast<float>(mode + 1) * DeltaTime) cast = false;
      else
        cast = RaycastsThisFrame < MaxRaycastsPerFrame || (mode == 0 && RaycastsThisFrame < 2 * MaxRaycastsPerFrame) ||
               since > (RaycastsThisFrame == 0 ? 5.0f : 6.0f) * DeltaTime;
      RaycastHit hit;
      bool hitRoad = false;
      if (cast) {
        ++RaycastsThisFrame;
        LayerMask mask = RoadLayer != 0 ? RoadLayer : world().layers().Mask({"Road"});
        hitRoad = physics_ && mask != 0 && physics_->Raycast(W + Vec3{0, 10, 0}, Vec3::Down(), hit, {.maxDistance = 30.0f, .mask = mask});
      }
      if (hitRoad) {
        if (onLane) tr.SetUp(hit.normal);
        h = ForceRaycast ? hit.point.y : Lerp(CurCarData.LastYPoint, hit.point.y, f);
        CurCarData.TimeSinceLastValidRaycast = 0.0f;
        CurCarData.RaycastUpVector = hit.normal;
        CurCarData.LastYPoint = h;
        CurCarData.RaycastYPoint = hit.point.y;
      } else {
        CurCarData.TimeSinceLastValidRaycast += DeltaTime;
        if (onLane && CurCarData.RaycastUpVector.SqrLength() > 0.0f) tr.SetUp(CurCarData.RaycastUpVector);
        h = Lerp(CurCarData.LastYPoint, CurCarData.RaycastYPoint, f);
        CurCarData.LastYPoint = h;
      }
    }
    if (onLane) {
      if (NeverRaycast && ForceRaycast) tr.SetUp(Vec3::Up());
      tr.Rotate(Vec3::Up(), DeltaAngle(tr.eulerAngles().y, newYaw), Space::Self);
    }
    if (mode == 0)
      for (auto& w : CurCarData.Wheels)
        if (w) w->transform().Rotate(Vec3::Right(), DeltaTime * 360.0f * CurVehicleLaneData.VehicleSpeed, Space::Self);
  }
  if (NeverRaycast || mode >= 3) h = W.y;
  CurCarData.LastTargetPosition = Vec3{W.x, h, W.z};
}

// ===================================================================== blockage and joining

BlockageType TrafficLaneManager::GetTrafficBlockState(TrafficLaneData& SelectedLane, float MinProgress, float MaxProgress) {
  for (int i = 0; i < SelectedLane.TotalActiveAIVehicles; ++i) {
    const AIVehicleLaneData& rec = SelectedLane.ActiveAIVehicles[static_cast<size_t>(i)];
    if (!(rec.VehicleProgress > MinProgress && rec.VehicleProgress < MaxProgress)) continue;
    if (!StopForOffRoadCars) {
      size_t id = static_cast<size_t>(rec.VehicleID);
      if (id < CarObjects.size() && !CarObjects[id].IsOnRoad) continue;
    }
    return rec.LastBlockageReason == BlockageType::Player ? BlockageType::Player : BlockageType::AI;
  }
  return BlockageType::None;
}

namespace {
Vec2 Flat(Vec3 v) { return {v.x, v.z}; }
float Dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
Vec2 Unit(Vec2 v) {
  float l = v.Length();
  return l > 0.0f ? v / l : Vec2{};
}
}  // namespace

BlockageType TrafficLaneManager::IsVehicleInProgress(TrafficLaneData& SelectedLane, float MinProgress,
                                                     int CalculationMode, float DistanceMultiplier) {
  float L = SafeLength(SelectedLane);
  float G = DistanceBetweenVehicles;
  float MaxProgress = MinProgress + G / L * DistanceMultiplier;
  BlockageType r = GetTrafficBlockState(SelectedLane, MinProgress, MaxProgress);
  if (r != BlockageType::None) return r;
  if (CalculationMode >= 2) return BlockageType::None;
  for (int ti = 0; ti < CachedTrafficMonitoredTransformCount && ti < static_cast<int>(TrafficMonitoredTransforms.size()); ++ti) {
    if (MaxProgress >= 1.0f) {
      for (int j = 0; j < SelectedLane.JointLaneCount; ++j) {
        TrafficLaneData& next = GetLane(SelectedLane.JointLanes[static_cast<size_t>(j)]);
        BlockageType nr = GetTrafficBlockState(next, -1.0f, G / SafeLength(next));
        if (nr != BlockageType::None) return nr;
      }
    }
    if (CalculationMode == 1) continue;
    GameObject* T = TrafficMonitoredTransforms[static_cast<size_t>(ti)].get();
    if (!T || !SelectedLane.Bezier) continue;
    const LaneBezierHandler& bez = *SelectedLane.Bezier;
    Vec2 A = Flat(bez.GetPosition(MinProgress, true));
    Vec2 B = Flat(bez.GetPosition(MaxProgress, true));
    Quat dirA = bez.GetDirection(MinProgress), dirB = bez.GetDirection(MaxProgress);
    Vec2 FA = Flat(dirA * Vec3::Forward()), RA = Flat(dirA * Vec3::Right());
    Vec2 FB = Flat(dirB * Vec3::Forward()), RB = Flat(dirB * Vec3::Right());
    Vec2 t = Flat(T->transform().position());
    float w = LaneWidth;
    if (Dot2(FA, Unit(t - A)) < 0.0f) continue;
    if (Dot2(FB * -1.0f, Unit(t - B)) < 0.0f) continue;
    if (Dot2(RA, Unit(t - (A - RA * w))) >= 0.0f && Dot2(RA * -1.0f, Unit(t - (A + RA * w))) >= 0.0f)
      return BlockageType::Player;
    if (Dot2(RB, Unit(t - (B - RB * w))) >= 0.0f && Dot2(RB * -1.0f, Unit(t - (B + RB * w))) >= 0.0f)
      return BlockageType::Player;
  }
  return BlockageType::None;
}

bool TrafficLaneManager::CanJoinLane(TrafficLaneData& NewLane, AIVehicleLaneData& CurVehicleLaneData, float CarDistance,
                                     bool IsRoadChange) {
  if (!IsRoadChange)
    return IsVehicleInProgress(NewLane, CurVehicleLaneData.VehicleProgress - 2.0f * CarDistance,
                               CurVehicleLaneData.CalculationMode, 1.0f) == BlockageType::None;
  TrafficRoadData& road = ActiveMapTrafficData->RoadData[static_cast<size_t>(NewLane.RoadID)];
  if (road.RoadClosed) return false;
  if (road.IntersectionID < 0) return IsVehicleInProgress(NewLane, 0.0f, 0, 1.0f) == BlockageType::None;
  if (NewLane.WaitForClearIntersection) {
    for (int l = 0; l < road.LaneCount; ++l) {
      const TrafficLaneData& other = road.Lanes[static_cast<size_t>(l)];
      if (&other == &NewLane || other.DontWaitForThisLane) continue;
      if (other.TotalActiveAIVehicles > 0) return false;
    }
    return true;
  }
  if (NewLane.DontWaitForThisLane) return true;
  for (int l = 0; l < road.LaneCount; ++l) {
    const TrafficLaneData& other = road.Lanes[static_cast<size_t>(l)];
    if (other.WaitForClearIntersection && other.TotalActiveAIVehicles > 0) return false;
  }
  return true;
}

}  // namespace kerb
