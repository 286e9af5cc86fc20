// The traffic spawns and their refusals.
#include "game/traffic/TrafficSpawner.h"

#include <map>
#include <string>

#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"
#include "game/traffic/LaneBezierHandler.h"
#include "game/traffic/TrafficLaneManager.h"
#include "game/traffic/VehicleRefData.h"

namespace kerb {

namespace {
constexpr float kNoSpawnNearPlayer = 100.0f;  // no lane starting closer to a monitored transform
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

// A negative road or lane means that one is drawn. The draws come in the order road, lane,
// progress, template, and a refusal skips the later ones, so moving a test or a draw changes which
// cars a given random sequence produces.
SpawnRefusal TrafficSpawner::SpawnRandom(int ForceRoad, int ForceLane) {
  if (!m_.ActiveMapTrafficData || m_.CachedActiveMap < 0) return SpawnRefusal::NoActiveMap;
  if (m_.despawning_) return SpawnRefusal::Despawning;
  MapTrafficData& map = *m_.ActiveMapTrafficData;
  if (map.RoadCount < 1) return SpawnRefusal::NoRoads;
  if (m_.CarTemplates.empty()) return SpawnRefusal::NoTemplates;
  Random& rng = m_.world().random();
  if (ForceRoad < 0) ForceRoad = rng.Range(0, map.RoadCount);
  // A forced road beyond the list is reported as NoRoads too, even though the map has roads.
  if (ForceRoad >= map.RoadCount) return SpawnRefusal::NoRoads;
  TrafficRoadData& road = map.RoadData[static_cast<size_t>(ForceRoad)];
  if (road.IntersectionID >= 0) return SpawnRefusal::Intersection;
  if (road.LaneCount < 1) return SpawnRefusal::NoLanes;
  if (ForceLane < 0) ForceLane = rng.Range(0, road.LaneCount);
  if (ForceLane >= road.LaneCount) return SpawnRefusal::NoLanes;
  TrafficLaneData& lane = road.Lanes[static_cast<size_t>(ForceLane)];
  if (!lane.Bezier) return SpawnRefusal::NoLanes;

  float p = rng.Range(0.0f, 1.0f);
  float L = TrafficLaneManager::SafeLength(lane);
  // Progress is a fraction of the lane, so the keeping distance is divided by the length: 10 units
  // on a lane of 200 are 0.05, and a draw of 0.5 is tested from 0.45. Near the start the value can
  // fall below 0.
  if (m_.IsVehicleInProgress(lane, p - m_.DistanceBetweenVehicles / L, 0, 2.0f) != BlockageType::None)
    return SpawnRefusal::Blocked;
  // The distance is measured from the lane start, not from the drawn progress, because that is
  // where CreateCarOnLane makes the object.
  Vec3 start = lane.Bezier->GetPosition(0.0f, true);
  for (auto& t : m_.TrafficMonitoredTransforms)
    if (t && (t->transform().position() - start).SqrLength() < kNoSpawnNearPlayer * kNoSpawnNearPlayer)
      return SpawnRefusal::NearPlayer;

  return CreateCarOnLane(lane, p, rng.Range(0, static_cast<int>(m_.CarTemplates.size()))) < 0 ? SpawnRefusal::BadTemplate
                                                                                              : SpawnRefusal::None;
}

// Unlike the random spawn, this accepts a road that belongs to an intersection.
int TrafficSpawner::SpawnAt(int RoadID, int LaneID, float Progress, SpawnRefusal& why) {
  why = SpawnRefusal::None;
  auto refuse = [&](SpawnRefusal r) {
    why = r;
    return -1;
  };
  if (!m_.ActiveMapTrafficData) return refuse(SpawnRefusal::NoActiveMap);
  if (m_.despawning_) return refuse(SpawnRefusal::Despawning);
  if (m_.CarTemplates.empty()) return refuse(SpawnRefusal::NoTemplates);
  if (RoadID < 0 || RoadID >= m_.ActiveMapTrafficData->RoadCount) return refuse(SpawnRefusal::NoRoads);
  TrafficRoadData& road = m_.ActiveMapTrafficData->RoadData[static_cast<size_t>(RoadID)];
  if (LaneID < 0 || LaneID >= road.LaneCount || !road.Lanes[static_cast<size_t>(LaneID)].Bezier)
    return refuse(SpawnRefusal::NoLanes);
  // A progress outside the lane is moved to its nearer end, so 1.3 becomes 1.
  int id = CreateCarOnLane(road.Lanes[static_cast<size_t>(LaneID)], Clamp01(Progress),
                           m_.world().random().Range(0, static_cast<int>(m_.CarTemplates.size())));
  if (id < 0) why = SpawnRefusal::BadTemplate;
  return id;
}

// Adds to three places that must stay in step: the lane's list, the manager's total and
// CarObjects. The caller must pass a lane with a Bezier and a valid template index, as neither is
// tested here.
int TrafficSpawner::CreateCarOnLane(TrafficLaneData& lane, float p, int templateIndex) {
  // Checked before the lane record is added, so a bad template never leaves a record
  // without its car.
  const VehicleTrafficData& tmpl = m_.CarTemplates[static_cast<size_t>(templateIndex)];
  if (!tmpl.VehicleObj || !tmpl.VehicleObj->GetComponent<VehicleRefData>()) return -1;
  Vec3 start = lane.Bezier->GetPosition(0.0f, true);
  // The ID is the car's index in CarObjects: with 12 cars present the new one gets 12. It must be
  // read before the append, and each call may append only one record.
  int id = static_cast<int>(m_.CarObjects.size());
  lane.AddVehicle(AIVehicleLaneData(id, p, 1.0f, TrafficLevelOfDetail::ToInt(CalcMode::Unsorted)));
  ++m_.TotalAIVehicles;
  // The object starts at the beginning of the lane whatever p is; only the lane record carries the
  // progress.
  GameObject* car = m_.world().Instantiate(*tmpl.VehicleObj, start, lane.Bezier->GetDirection(0.0f));
  auto* refs = car->GetComponent<VehicleRefData>();
  m_.CarObjects.emplace_back(car, refs->Wheels, refs->HornAudio.get(), refs->Rigidbody.get(), refs->CarHandlerScript.get());
  VehicleTrafficData& data = m_.CarObjects.back();
  if (RigidBody* rb = data.VehicleRigidbody.get()) {
    rb->detectCollisions = false;
    // The template's mass is scaled, not replaced: with AveragePlayerMass at 1000 a body of 1500
    // becomes 250, and at 6000 it would stay unchanged.
    rb->mass *= m_.AveragePlayerMass / 6000.0f;
  }
  // The handler receives the address of the record in CarObjects, so that record must not be moved
  // or erased while the handler uses it.
  if (AICarHandler* handler = data.CarHandler.get())
    handler->Setup(data.VehicleRigidbody.get(), &data, refs->HazardLightsOff.get(), refs->HazardLightsOn.get());
  // Gives the new record, still Unsorted, its first classification. It comes last, when the
  // CarObjects entry named by its VehicleID exists.
  m_.UpdateAICalculationMode(lane.ActiveAIVehicles.back(), lane, start);
  return id;
}

// The wanted number is a total that includes cars already there: with 30 present and 50 wanted, at
// most 20 are added, and the result counts only those.
int TrafficSpawner::SpawnUntil(int wantedCars, int maxAttempts) {
  int before = m_.TotalAIVehicles;
  std::map<SpawnRefusal, int> refused;
  int attempts = 0;
  while (m_.TotalAIVehicles < wantedCars && attempts < maxAttempts) {
    ++attempts;
    m_.SpawnRandomTrafficVehicle(-1, -1);
    const SpawnRefusal r = m_.LastSpawnRefusal();
    // Refusals such as Blocked or NoLanes depend on the road and lane drawn, so they are counted
    // and the next attempt may succeed.
    if (r != SpawnRefusal::None) ++refused[r];
    // Nothing can change between attempts for these: stop instead of burning the budget.
    if (r == SpawnRefusal::NoActiveMap || r == SpawnRefusal::NoRoads || r == SpawnRefusal::NoTemplates ||
        r == SpawnRefusal::Despawning)
      break;
  }
  // Without a refusal nothing is logged, even if the attempts ran out before the wanted number was
  // reached.
  if (!refused.empty()) {
    std::string reasons;
    for (auto& [r, n] : refused) reasons += (reasons.empty() ? "" : ", ") + std::to_string(n) + " " + SpawnRefusalName(r);
    int total = 0;
    for (auto& [r, n] : refused) total += n;
    if (m_.TotalAIVehicles < wantedCars)
      Log::Warning("Traffic: {} of {} cars placed after {} attempts; refused: {}", m_.TotalAIVehicles, wantedCars,
                   attempts, reasons);
    else
      Log::Info("Traffic: {} cars placed in {} attempts; {} refused: {}", m_.TotalAIVehicles, attempts, total, reasons);
  }
  return m_.TotalAIVehicles - before;
}

// Fills one lane before going to the next, so a small number of cars ends up crowded on the first
// roads rather than spread over the map.
int TrafficSpawner::FillLanesUntil(int wantedCars) {
  if (!m_.ActiveMapTrafficData || m_.despawning_ || m_.CarTemplates.empty()) return 0;
  const int before = m_.TotalAIVehicles;
  int next = 0;  // templates in turn
  for (TrafficRoadData& road : m_.ActiveMapTrafficData->RoadData) {
    if (road.IntersectionID >= 0) continue;
    for (TrafficLaneData& lane : road.Lanes) {
      if (m_.TotalAIVehicles >= wantedCars) return m_.TotalAIVehicles - before;
      if (!lane.Bezier ||
          m_.SqrDistanceToMonitored(lane.Bezier->GetPosition(0.0f, true)) < kNoSpawnNearPlayer * kNoSpawnNearPlayer)
        continue;
      const float D = m_.DistanceBetweenVehicles / TrafficLaneManager::SafeLength(lane);
      // A keeping distance of 0 would make the step 0, and the loop below would never advance.
      if (D <= 0.0f) continue;
      // A fifth of the keeping distance more than it, so no car starts out held up by the next.
      const float step = 1.2f * D;
      // One step stays free at both ends. With 10 units on a lane of 200, D is 0.05 and the step
      // 0.06, so places run from 0.06 to just below 0.94; at that distance a lane of 24 units or
      // less gets no car.
      for (float p = step; p < 1.0f - step && m_.TotalAIVehicles < wantedCars; p += step) {
        if (m_.GetTrafficBlockState(lane, p - step, p + step) != BlockageType::None) continue;
        CreateCarOnLane(lane, p, next);
        // The turn moves on even if the car was refused, so a bad template leaves its place empty
        // instead of being tried again. Three templates give 0, 1, 2, 0.
        next = (next + 1) % static_cast<int>(m_.CarTemplates.size());
      }
    }
  }
  return m_.TotalAIVehicles - before;
}

}  // namespace kerb
