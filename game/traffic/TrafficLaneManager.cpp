// The traffic manager: creation, maps, spawning, the two loops with the placement pass,
// removal over frames, sparks; then the lane movement with level of detail and alignment,
// and the blockage and joining queries it asks.
#include "game/traffic/TrafficLaneManager.h"

#include <cfloat>
#include <cmath>
#include <algorithm>

#include "game/traffic/TrafficGraphicsTier.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"
#include "game/traffic/LaneBezierHandler.h"
#include "game/traffic/TrafficNetwork.h"
#include "game/traffic/TrafficSpawner.h"
#include "game/traffic/VehicleRefData.h"

namespace kerb {

KERB_REGISTER_COMPONENT(TrafficLaneManager)

TrafficLaneManager* TrafficLaneManager::Instance = nullptr;

namespace {
constexpr float kCruiseSpeed = 15.0f;  // world units per second at lane speed 1

// A car is an object at the top of the scene, whose world pose is its local one. Read that
// way, a pose just written is not worked out again for the read, so the car's next write in
// the same frame finds it still marked as changed and does not go over its ~50 parts again.
Vec3 WorldPosition(const Transform& t) { return t.parent() ? t.position() : t.localPosition(); }
float WorldYaw(const Transform& t) { return (t.parent() ? t.rotation() : t.localRotation()).EulerAngles().y; }
}  // namespace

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
  // The first manager created holds Instance. A later one leaves it alone, and OnDestroyed clears
  // it only for its holder.
  if (!Instance) Instance = this;
  // Read once here; the ray budget and the level of detail work from this copy.
  CachedGraphicsTier = TrafficGraphicsTier(world());
  physics_ = &world().Module<PhysicsWorld>();
  CreateSparkPool();
}

void TrafficLaneManager::OnStart() {
  // SetActiveMap may have come first and built the network already; the flag keeps it from being
  // built twice.
  if (!networkBuilt_) BuildTrafficNetwork();
}

void TrafficLaneManager::OnDestroyed() {
  if (Instance == this) Instance = nullptr;
}

// Returns the number of problems found: those of each map's network plus one per template without
// VehicleRefData. The flag is set before the work, so a network with problems still counts as
// built and is not tried again.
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
  // A wrong ID leaves the map that was active before in place.
  if (MapID < 0 || MapID >= static_cast<int>(TrafficData.size())) {
    Log::Error("TrafficLaneManager: there is no traffic map {} (the level has {})", MapID, TrafficData.size());
    return;
  }
  CachedActiveMap = MapID;
  // Points into TrafficData, so that list must not grow or shrink while a map is active.
  ActiveMapTrafficData = &TrafficData[static_cast<size_t>(MapID)];
  ResetAllClosedRoads();
}

void TrafficLaneManager::ResetAllClosedRoads() {
  if (!ActiveMapTrafficData) return;
  for (auto& road : ActiveMapTrafficData->RoadData) road.RoadClosed = false;
}

// An ID out of range, or no active map, is ignored without a message. Closing only makes
// CanJoinLane refuse cars that change roads; cars already on the road drive on.
void TrafficLaneManager::CloseRoad(int RoadID) {
  if (!ActiveMapTrafficData || RoadID < 0 || RoadID >= ActiveMapTrafficData->RoadCount) return;
  ActiveMapTrafficData->RoadData[static_cast<size_t>(RoadID)].RoadClosed = true;
}

void TrafficLaneManager::CloseIntersection(int IntersectionID) {
  if (!ActiveMapTrafficData) return;
  for (auto& road : ActiveMapTrafficData->RoadData)
    if (road.IntersectionID == IntersectionID) road.RoadClosed = true;
}

// Nothing is checked here: a map must be active and both IDs must be valid indices. The reference
// is to the live lane, so the handover can add a record through it.
TrafficLaneData& TrafficLaneManager::GetLane(const JointLaneData& LaneData) {
  return ActiveMapTrafficData->RoadData[static_cast<size_t>(LaneData.RoadID)].Lanes[static_cast<size_t>(LaneData.LaneID)];
}

// The count is kept beside the list and must change with it, because both loops stand still while
// it is below 1. Adding the same object twice makes two entries.
void TrafficLaneManager::AddMonitoredTransform(GameObject* InTransform) {
  TrafficMonitoredTransforms.push_back(InTransform);
  ++CachedTrafficMonitoredTransformCount;
}

void TrafficLaneManager::RemoveMonitoredTransform(GameObject* InTransform) {
  // Takes out every entry for the object, duplicates included. Going backwards keeps an erase from
  // shifting entries not yet looked at. Passing null removes the entries whose object is gone.
  for (size_t i = TrafficMonitoredTransforms.size(); i-- > 0;)
    if (TrafficMonitoredTransforms[i].get() == InTransform) {
      TrafficMonitoredTransforms.erase(TrafficMonitoredTransforms.begin() + static_cast<long>(i));
      --CachedTrafficMonitoredTransformCount;
    }
}

// With the count at 0 both loops return early, so the traffic stands still until a transform is
// added again.
void TrafficLaneManager::ClearMonitoredTransforms() {
  TrafficMonitoredTransforms.clear();
  CachedTrafficMonitoredTransformCount = 0;
}

// ===================================================================== sparks

void TrafficLaneManager::CreateSparkPool() {
  // Without a particle template the pool stays empty and ActivateSparkAt does nothing.
  if (!HitParticle) return;
  for (int i = 0; i < 5; ++i) {
    GameObject* o = world().Instantiate(*HitParticle.tmpl, Vec3{}, Quat::Identity());
    if (o) SparkPool.emplace_back(o);
  }
}

void TrafficLaneManager::ActivateSparkAt(Vec3 InPos) {
  if (SparkPool.empty()) return;
  // An object that could not be created is left out of the pool, so it may hold fewer than five;
  // the clamp keeps the index inside it.
  SparkID = ClampInt(SparkID, 0, static_cast<int>(SparkPool.size()) - 1);
  SparkData& spark = SparkPool[static_cast<size_t>(SparkID)];
  if (spark.Obj) spark.Obj->transform().SetPosition(InPos);
  if (spark.Particle) spark.Particle->Play(true);
  // Runs 0 to 4 and back to 0: with a full pool, the sixth hit takes the first spark again, even
  // if it is still playing.
  SparkID = SparkID + 1 > 4 ? 0 : SparkID + 1;
}

// ===================================================================== spawning (TrafficSpawner)

void TrafficLaneManager::SpawnRandomTrafficVehicle(int ForceRoad, int ForceLane) {
  lastRefusal_ = TrafficSpawner(*this).SpawnRandom(ForceRoad, ForceLane);
}

int TrafficLaneManager::SpawnTrafficVehicleAt(int RoadID, int LaneID, float Progress) {
  return TrafficSpawner(*this).SpawnAt(RoadID, LaneID, Progress, lastRefusal_);
}

int TrafficLaneManager::SpawnTrafficUntil(int wantedCars, int maxAttempts) {
  return TrafficSpawner(*this).SpawnUntil(wantedCars, maxAttempts);
}

int TrafficLaneManager::FillLanesUntil(int wantedCars) { return TrafficSpawner(*this).FillLanesUntil(wantedCars); }

// Returns the number of cars there are after the call, which can fall short of v when attempts are
// refused. Going from 10 cars to 30 allows 50 * 20 = 1000 attempts.
int TrafficLaneManager::SetTotalAIVehicles(int v) {
  if (v == 0) {
    DespawnAllTraffic();
  } else if (v > TotalAIVehicles) {
    SpawnTrafficUntil(v, 50 * (v - TotalAIVehicles));
  } else if (v < TotalAIVehicles) {
    Log::Warning("Traffic: {} cars asked for, but {} exist and single cars are never removed", v, TotalAIVehicles);
  }
  return TotalAIVehicles;
}

// ===================================================================== removal

void TrafficLaneManager::DespawnAllTraffic() {
  // The flag stops a second routine from starting while one is still destroying cars over several
  // frames.
  if (TotalAIVehicles <= 0 || CachedActiveMap < 0 || despawning_) return;
  StartRoutine(DespawnRoutine());
}

Routine TrafficLaneManager::DespawnRoutine() {
  despawning_ = true;
  // Set to 0 before the first car goes, so both loops return early and do not step cars that are
  // half removed.
  TotalAIVehicles = 0;
  for (size_t i = 0; i < CarObjects.size(); ++i) {
    if (GameObject* o = CarObjects[i].VehicleObj.get()) world().Destroy(o);
    // Spreads the work: it pauses after the first car and then after each further 20. With 45 cars
    // that is after indices 0, 20 and 40.
    if (i % 20 == 0) co_await NextFrame();
  }
  // Records use VehicleID as an index into CarObjects, so the lanes are emptied right after it,
  // with no pause between the two.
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
  // Starts the frame's ray count again. AlignToRoad counts up against it, also when it is called
  // from the physics loop.
  RaycastsThisFrame = 0;
  float f = CachedGraphicsTier == 0 ? 1.75f : 2.0f;
  // The budget grows with the cars in modes 0 to 2: 40 of them give 40 / 5 * 1.75 = 14 rays on
  // tier 0 and 16 on the others.
  MaxRaycastsPerFrame =
      static_cast<int>(std::ceil(static_cast<float>(CalcMode1Count + CalcMode0Count + CalcMode2Count) / 5.0f * f));
  // Leaves only after the ray budget is set, because the calculations in the physics loop draw on
  // it too.
  if (UpdateMovementOn == UpdateModes::EveryPhysicsStep && UpdateCalculationsOn == UpdateModes::EveryPhysicsStep) return;
  float dt = world().time().deltaTime();
  MapTrafficData& map = *ActiveMapTrafficData;
  for (int r = 0; r < map.RoadCount; ++r) {
    TrafficRoadData& road = map.RoadData[static_cast<size_t>(r)];
    // Calculation comes before placement on each road, so PlaceRoad puts the cars at targets
    // worked out in this same frame.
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
    // Called whatever the update modes are, since cars driving freely off their lane get their
    // physics tick in there. False ends the whole step, and later roads are not visited.
    if (!PlaceRoad(road, true)) return;
  }
}

void TrafficLaneManager::PlaceCar(VehicleTrafficData& car) {
  // A car driving freely off its lane is moved by the physics; setting its position here would
  // pull it back to its lane.
  if (!car.IsOnRoad && !car.IsAllowedOffRoadMovement) return;
  RigidBody* rb = car.VehicleRigidbody.get();
  GameObject* obj = rb ? &rb->gameObject() : car.VehicleObj.get();
  if (!obj) return;
  Vec3 target = car.LastTargetPosition;
  // The lane-change offset is left out for a car standing at DespawnCarPosition.
  if ((car.IsAllowedOffRoadMovement || car.IsChangingLane) && WorldPosition(obj->transform()) != DespawnCarPosition)
    target += car.LaneChangePositionOffset;
  // A car standing still is not put down again: the set would count as a move and every part
  // of it would have its bounds made again. Only a body the physics carries along (not a
  // kinematic one, whose pose is read every step) takes a set of the same place as a teleport.
  if ((!rb || rb->isKinematic) && WorldPosition(obj->transform()) == target) return;
  obj->transform().SetPosition(target);
}

// Visits the road's cars for one of the two loops. In a frame it just places them; in a physics
// step it also ticks those driving freely. Returns false when a physics step meets a car without a
// rigid body, and true otherwise.
bool TrafficLaneManager::PlaceRoad(TrafficRoadData& road, bool physicsStep) {
  for (int l = 0; l < road.LaneCount; ++l) {
    TrafficLaneData& lane = road.Lanes[static_cast<size_t>(l)];
    for (int i = 0; i < lane.TotalActiveAIVehicles; ++i) {
      AIVehicleLaneData& rec = lane.ActiveAIVehicles[static_cast<size_t>(i)];
      if (rec.CalculationMode >= 3) {
        // With this option the first car in mode 3 stands for its whole road: the rest is skipped,
        // and true lets the loop go on to the next road.
        if (ShortRoadOptimization) return true;
        continue;
      }
      VehicleTrafficData& car = CarObjects[static_cast<size_t>(rec.VehicleID)];
      if (!physicsStep) {
        PlaceCar(car);
        continue;
      }
      if (!car.VehicleRigidbody) return false;
      const bool freeDriving = !car.IsOnRoad && !car.IsAllowedOffRoadMovement;
      const bool placeEveryStep = UpdateMovementOn == UpdateModes::EveryPhysicsStep;
      if (!freeDriving && !placeEveryStep) continue;  // the car's component is not visited
      AICarHandler* handler = car.CarHandler.get();
      if (freeDriving && handler) handler->TrafficAIFixedUpdate();
      // A destroyed car is left where it lies; a car without a handler is still placed.
      if (placeEveryStep && !(handler && handler->IsDestroyed)) PlaceCar(car);
    }
  }
  return true;
}

// ===================================================================== lane movement

float TrafficLaneManager::SafeLength(TrafficLaneData& lane) { return TrafficBlockage::SafeLength(lane); }

// Takes each record through the car's tick, the off-lane case, level of detail, the blockage
// check, alignment, progress and the handover to the next lane. It sets targets and headings;
// PlaceCar does the regular moving. Cars on a lane without a Bezier are not stepped.
void TrafficLaneManager::UpdateAIMovement(TrafficRoadData& CurRoad, float DeltaTime) {
  for (int l = 0; l < CurRoad.LaneCount; ++l) {
    TrafficLaneData& lane = CurRoad.Lanes[static_cast<size_t>(l)];
    if (lane.TotalActiveAIVehicles < 1 || !lane.Bezier) continue;
    float L = SafeLength(lane);
    // Runs from the last record to the first, because a handover removes record i: only places
    // already visited can be filled or shifted by that.
    for (int i = lane.TotalActiveAIVehicles - 1; i >= 0; --i) {
      AIVehicleLaneData& rec = lane.ActiveAIVehicles[static_cast<size_t>(i)];
      VehicleTrafficData& car = CarObjects[static_cast<size_t>(rec.VehicleID)];
      // 1. the car's own tick (far cars and cars whose tick has nothing to do never touch their
      // component: it saves a cache miss per car)
      if (rec.CalculationMode <= 2 && !(car.HandlerAtRest && car.IsOnRoad))
        if (AICarHandler* handler = car.CarHandler.get()) handler->TrafficAIUpdate();

      // 2. a car knocked off its lane
      if (!car.IsOnRoad) {
        AICarHandler* handler = car.CarHandler.get();
        if (rec.TimeUntilNextDistanceCheck > 0.0f) {
          rec.TimeUntilNextDistanceCheck -= DeltaTime;
        } else {
          // Measured from where the car really is, not from its lane point, as it may have been
          // pushed far from it.
          Vec3 at = handler ? handler->transform().position() : (car.VehicleObj ? car.VehicleObj->transform().position() : Vec3{});
          float t = UpdateAICalculationMode(rec, lane, at);
          // Once the car is far enough away it is put back quietly: on its lane again, reset, and
          // kinematic without gravity. Lane movement takes it up in the next pass.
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
        // Under the other hit actions the record waits as well, but its progress and horn timers
        // stand still.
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
      // The curve is read only when the point is needed. A car in mode 3 needs it just when its
      // distance check is due, and if that check brings it nearer, W is already there for the
      // alignment below.
      if (rec.CalculationMode < 3 || rec.TimeUntilNextDistanceCheck <= 0.0f)
        W = lane.Bezier->GetPosition(rec.VehicleProgress, rec.CalculationMode < 3);
      if (car.IsOnRoad && rec.TimeUntilNextDistanceCheck <= 0.0f)
        rec.TimeUntilNextDistanceCheck = UpdateAICalculationMode(rec, lane, W);

      // The timer holds back only this check; the handover at the lane's end is tried in every
      // pass.
      if (rec.TimeUntilNextProgressCheck <= 0.0f) {
        BlockageType r = IsVehicleInProgress(lane, rec.VehicleProgress, rec.CalculationMode, 1.0f);
        if (r == BlockageType::None && rec.VehicleProgress < 1.0f) {
          // Speed gains 1 per second, so a stopped car needs about one second to reach full speed.
          if (rec.VehicleSpeed < 1.0f) rec.VehicleSpeed += DeltaTime;
        } else {
          // Only the two nearest modes sound the horn. Since Player is handed back along a queue,
          // cars behind the one that stopped may sound theirs too. The next is 1 to 5 seconds
          // away.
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
              // A car waiting at the lane's end looks again less often the farther away it is. In
              // modes 2 and up a refused handover below replaces this wait.
              static constexpr float kWait[4] = {0.1f, 0.25f, 0.5f, 1.5f};
              rec.TimeUntilNextProgressCheck = kWait[ClampInt(rec.CalculationMode, 0, 3)];
            }
          } else {
            // Stops at once, without braking; the climb back to speed begins at the first free
            // check.
            rec.VehicleSpeed = 0.0f;
          }
        }
        // Kept for the cars behind: GetTrafficBlockState reads it to tell Player from AI.
        rec.LastBlockageReason = r;
      }

      // W belongs to the progress before this pass's step. A standing car is not aligned, which
      // saves its ray.
      if (rec.CalculationMode <= 2 && rec.VehicleSpeed > 0.0f) AlignToRoad(car, lane, rec, W, DeltaTime, false);

      // Speed is turned into a share of the lane: at speed 1 on a lane 150 long, a step of 0.02 s
      // adds 1 / 150 * 0.02 * 15 = 0.002. MoveTowards does not go past 1.
      rec.VehicleProgress = MoveTowards(rec.VehicleProgress, 1.0f, rec.VehicleSpeed / L * DeltaTime * kCruiseSpeed);

      if (rec.VehicleProgress >= 1.0f) {
        rec.VehicleProgress = 1.0f;
        // A dead end: the car stands at the end of the lane and its blockage check rests for 10
        // seconds.
        if (lane.JointLaneCount < 1) {
          rec.VehicleSpeed = 0.0f;
          rec.TimeUntilNextProgressCheck = 10.0f;
        } else {
          // All following lanes must accept the car, although it will enter just one, picked at
          // random afterwards. One blocked exit therefore holds it back.
          bool allAccept = true;
          for (int j = 0; j < lane.JointLaneCount && allAccept; ++j) {
            TrafficLaneData& next = GetLane(lane.JointLanes[static_cast<size_t>(j)]);
            allAccept = CanJoinLane(next, rec, DistanceBetweenVehicles / SafeLength(next), true);
          }
          if (allAccept) {
            const JointLaneData& pick = lane.JointLanes[static_cast<size_t>(world().random().Range(0, lane.JointLaneCount))];
            // The mode goes along unchanged, so the CalcMode counters stay right without being
            // touched. The values are copied out before either lane's list changes.
            AIVehicleLaneData moved(rec.VehicleID, 0.0f, rec.VehicleSpeed, rec.CalculationMode);
            // Timers are not carried over: the new record starts as a fresh arrival.
            GetLane(pick).AddVehicle(moved);
            lane.RemoveVehicleAt(i);
            // The record is gone from this lane, so rec must not be used any more, not even for
            // the timers below.
            continue;
          }
          // Refused: the car waits at progress 1. Modes 2 and 3 put off their next blockage check;
          // modes 0 and 1 keep the timer they have.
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

// Squared distance to the nearest monitored object, which spares the root, so limits compared with
// it must be squared too. Entries whose object is gone are passed over; with none left the result
// is FLT_MAX.
float TrafficLaneManager::SqrDistanceToMonitored(Vec3 p) const {
  float best = FLT_MAX;
  for (const auto& t : TrafficMonitoredTransforms)
    if (GameObject* o = t.get()) best = std::min(best, (o->transform().position() - p).SqrLength());
  return best;
}

namespace {
// Sets the four switches together so none is left over from the mode before. The calls pass bare
// flags in the order interpolate, kinematic, gravity, collisions.
void SwitchBody(RigidBody* rb, bool interpolate, bool kinematic, bool gravity, bool collisions) {
  if (!rb) return;
  rb->interpolation = interpolate ? RigidbodyInterpolation::Interpolate : RigidbodyInterpolation::None;
  rb->isKinematic = kinematic;
  rb->useGravity = gravity;
  rb->detectCollisions = collisions;
}
}  // namespace

// Picks the level of detail from the distance at Position and, only when it changes, switches
// body, wheels and counters over. Returns the seconds until the next check, which the caller puts
// in the record's timer.
float TrafficLaneManager::UpdateAICalculationMode(AIVehicleLaneData& LaneData, TrafficLaneData& CurLane, Vec3 Position) {
  VehicleTrafficData& car = CarObjects[static_cast<size_t>(LaneData.VehicleID)];
  const CalcMode mode = TrafficLevelOfDetail::ForSqrDistance(SqrDistanceToMonitored(Position), CachedGraphicsTier == 0);
  const int m = TrafficLevelOfDetail::ToInt(mode);
  bool onLane = car.IsOnRoad;
  const float recheck = TrafficLevelOfDetail::RecheckSeconds(mode, onLane);
  if (m == LaneData.CalculationMode) {
    // A far car on its lane is put on the road now and then, not every step.
    if (mode == CalcMode::Far && onLane) AlignToRoad(car, CurLane, LaneData, Position, 1.0f, false);
    return recheck;
  }
  int* counters[4] = {&CalcMode0Count, &CalcMode1Count, &CalcMode2Count, &CalcMode3Count};
  // A mode outside 0 to 3 was never counted, so it is not taken off. The counters must match the
  // records, as the ray budget is worked out from them.
  if (LaneData.CalculationMode >= 0 && LaneData.CalculationMode <= 3) --*counters[LaneData.CalculationMode];
  ++*counters[m];
  // Written before the switch below, because AlignToRoad reads the mode from the record and would
  // leave out heading and ground height at mode 3.
  LaneData.CalculationMode = m;
  RigidBody* rb = car.VehicleRigidbody.get();
  AICarHandler* handler = car.CarHandler.get();
  auto wheels = [&](bool on) {
    if (handler) handler->SetWheelCollidersActive(on);
  };
  auto alignAndPlace = [&] {
    // Forces a ray so the car gets the true ground height at once. Its last height may be old, or
    // it may be coming back from DespawnCarPosition.
    AlignToRoad(car, CurLane, LaneData, Position, 1.0f, true);
    if (GameObject* o = rb ? &rb->gameObject() : car.VehicleObj.get()) o->transform().SetPosition(car.LastTargetPosition);
  };
  switch (mode) {
    case CalcMode::Away:
      // An away car costs the physics little: kinematic, without gravity, collisions or wheel
      // colliders. Under the other far action it simply stays where it was.
      SwitchBody(rb, false, true, false, false);
      wheels(false);
      if (TrafficActionWhenFar == ActionWhenFar::MoveInactiveUnderground)
        if (GameObject* o = rb ? &rb->gameObject() : car.VehicleObj.get()) o->transform().SetPosition(DespawnCarPosition);
      break;
    case CalcMode::Far:
    case CalcMode::Near:
      if (onLane) {
        // Kinematic on the lane; a near car still collides with the player.
        SwitchBody(rb, false, true, false, mode == CalcMode::Near);
        wheels(false);
        alignAndPlace();
      } else {
        // Off its lane the body is free: gravity, collisions and wheel colliders are on, and
        // nothing places it on the lane here.
        SwitchBody(rb, false, false, true, true);
        wheels(true);
      }
      break;
    default:
      if (onLane) {
        // The remaining mode is the one that turns interpolation on, whether the car is on its
        // lane or off it.
        alignAndPlace();
        SwitchBody(rb, true, true, false, true);
        wheels(false);
      } else {
        SwitchBody(rb, true, false, true, true);
        wheels(true);
      }
      break;
  }
  return recheck;
}

// Works out heading, tilt and height for a lane point. The rotation goes straight to the
// transform, but the position only into LastTargetPosition, for PlaceCar or the caller to apply.
void TrafficLaneManager::AlignToRoad(VehicleTrafficData& CurCarData, TrafficLaneData& CurLane,
                                     AIVehicleLaneData& CurVehicleLaneData, Vec3 WantedVehiclePosition,
                                     float DeltaTime, bool ForceRaycast) {
  GameObject* obj = CurCarData.VehicleObj.get();
  if (!obj) return;
  Transform& tr = obj->transform();
  const Vec3 W = WantedVehiclePosition;
  float h = W.y;
  // The share of the way covered in one pass: a step of 0.02 s gives 0.2, so heading and height
  // ease towards their targets.
  float f = DeltaTime * 10.0f;
  int mode = CurVehicleLaneData.CalculationMode;
  bool onLane = CurCarData.IsOnRoad;
  if (mode <= 2 && CurLane.Bezier) {
    float targetYaw = CurLane.Bezier->GetDirectionYaw(CurVehicleLaneData.VehicleProgress);
    // Taken before the tilt below, which can change the yaw. The final turn then measures what is
    // still missing to reach newYaw.
    float newYaw = LerpAngle(WorldYaw(tr), targetYaw, f);
    if (!NeverRaycast) {
      CurCarData.LastYBezierPos = W.y;
      bool cast;
      float since = CurCarData.TimeSinceLastValidRaycast;
      // A forced ray ignores the budget and OnlyRaycastWhenActivated. Otherwise modes 0, 1 and 2
      // wait at least 1, 2 and 3 steps after their last hit.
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
        // The layer named "Road" is looked up once: a scene's layer names stay as it loaded them.
        if (!roadByNameKnown_) {
          roadByName_ = world().layers().Mask({"Road"});
          roadByNameKnown_ = true;
        }
        LayerMask mask = RoadLayer != 0 ? RoadLayer : roadByName_;
        // The ray starts 10 above the lane point and is 30 long, so it finds road from 10 above to
        // 20 below it. An empty mask casts nothing and counts as a miss.
        hitRoad = physics_ && mask != 0 && physics_->Raycast(W + Vec3{0, 10, 0}, Vec3::Down(), hit, {.maxDistance = 30.0f, .mask = mask});
      }
      if (hitRoad) {
        if (onLane) tr.SetUp(hit.normal);
        // Eased unless forced: from 1.0 towards a hit at 2.0 with f = 0.2 gives 1.2.
        h = ForceRaycast ? hit.point.y : Lerp(CurCarData.LastYPoint, hit.point.y, f);
        CurCarData.TimeSinceLastValidRaycast = 0.0f;
        CurCarData.RaycastUpVector = hit.normal;
        CurCarData.LastYPoint = h;
        CurCarData.RaycastYPoint = hit.point.y;
      } else {
        // No ray or no hit: the car goes on easing towards the last road height and keeps the last
        // normal, so the passes between rays stay smooth. After 1.2 above comes 1.36. A zero
        // normal means there has been no hit yet.
        CurCarData.TimeSinceLastValidRaycast += DeltaTime;
        if (onLane && CurCarData.RaycastUpVector.SqrLength() > 0.0f) tr.SetUp(CurCarData.RaycastUpVector);
        h = Lerp(CurCarData.LastYPoint, CurCarData.RaycastYPoint, f);
        CurCarData.LastYPoint = h;
      }
    }
    // A car off its lane keeps the heading the physics gives it.
    if (onLane) {
      // Without rays there is no road normal, so a car being placed anew is set upright.
      if (NeverRaycast && ForceRaycast) tr.SetUp(Vec3::Up());
      tr.Rotate(Vec3::Up(), DeltaAngle(WorldYaw(tr), newYaw), Space::Self);
    }
    // Wheels turn only in the nearest mode: 360 degrees per second at speed 1, or 7.2 degrees in a
    // step of 0.02 s.
    if (mode == 0)
      for (auto& w : CurCarData.Wheels)
        if (w) w->transform().Rotate(Vec3::Right(), DeltaTime * 360.0f * CurVehicleLaneData.VehicleSpeed, Space::Self);
  }
  // Without rays, or at mode 3, the lane's own height is used as it is.
  if (NeverRaycast || mode >= 3) h = W.y;
  CurCarData.LastTargetPosition = Vec3{W.x, h, W.z};
}

// ===================================================================== blockage and joining (TrafficBlockage)

TrafficBlockage TrafficLaneManager::Blockage() {
  // Where the monitored transforms are at the moment of the question.
  monitoredNow_.clear();
  // The smaller of the two keeps the loop inside the list should the count and the list ever
  // differ.
  const int n = std::min(CachedTrafficMonitoredTransformCount, static_cast<int>(TrafficMonitoredTransforms.size()));
  for (int i = 0; i < n; ++i) {
    GameObject* o = TrafficMonitoredTransforms[static_cast<size_t>(i)].get();
    // An entry whose object is gone is kept and marked not present, because the look into
    // following lanes still counts it.
    monitoredNow_.push_back({o ? o->transform().position() : Vec3{}, o != nullptr});
  }
  // TrafficBlockage holds a reference to the map, so without an active one it needs an empty map
  // that outlives the call.
  static MapTrafficData none;
  // The result refers to CarObjects and monitoredNow_, and the next call fills that list anew. Use
  // it at once and do not keep it; only the settings are its own copy.
  return TrafficBlockage(ActiveMapTrafficData ? *ActiveMapTrafficData : none, CarObjects, monitoredNow_,
                         {DistanceBetweenVehicles, StopForOffRoadCars, LaneWidth});
}

BlockageType TrafficLaneManager::GetTrafficBlockState(TrafficLaneData& SelectedLane, float MinProgress, float MaxProgress) {
  return Blockage().GetTrafficBlockState(SelectedLane, MinProgress, MaxProgress);
}

BlockageType TrafficLaneManager::IsVehicleInProgress(TrafficLaneData& SelectedLane, float MinProgress,
                                                     int CalculationMode, float DistanceMultiplier) {
  return Blockage().IsVehicleInProgress(SelectedLane, MinProgress, CalculationMode, DistanceMultiplier);
}

// Builds a new TrafficBlockage for each question, as the two queries above do, so the handover
// gathers the monitored positions again for each following lane it asks about.
bool TrafficLaneManager::CanJoinLane(TrafficLaneData& NewLane, AIVehicleLaneData& CurVehicleLaneData, float CarDistance,
                                     bool IsRoadChange) {
  return Blockage().CanJoinLane(NewLane, CurVehicleLaneData, CarDistance, IsRoadChange);
}

}  // namespace kerb
