// The blockage queries and the lane-joining rules.
#include "game/traffic/TrafficBlockage.h"

#include "game/traffic/LaneBezierHandler.h"

namespace kerb {

namespace {
// Drops the height, so the player test works in the ground plane: the world's z becomes the Vec2's
// y.
Vec2 Flat(Vec3 v) { return {v.x, v.z}; }
float Dot2(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
// A zero vector stays zero instead of dividing by zero. Its dot product is then 0, which the tests
// below take as inside.
Vec2 Unit(Vec2 v) {
  float l = v.Length();
  return l > 0.0f ? v / l : Vec2{};
}
}  // namespace

float TrafficBlockage::SafeLength(const TrafficLaneData& lane) {
  float L = lane.Bezier ? lane.Bezier->GetLength(10, false) : 0.0f;
  return L > 1e-3f ? L : 1e-3f;
}

BlockageType TrafficBlockage::GetTrafficBlockState(const TrafficLaneData& SelectedLane, float MinProgress,
                                                   float MaxProgress) const {
  // Records are tried in the order they are stored, so the one that decides need not be the
  // nearest. The strict bounds keep a car that asks from its own progress from blocking itself.
  for (int i = 0; i < SelectedLane.TotalActiveAIVehicles; ++i) {
    const AIVehicleLaneData& rec = SelectedLane.ActiveAIVehicles[static_cast<size_t>(i)];
    if (!(rec.VehicleProgress > MinProgress && rec.VehicleProgress < MaxProgress)) continue;
    if (!s_.StopForOffRoadCars) {
      size_t id = static_cast<size_t>(rec.VehicleID);
      // A record whose ID lies outside the car list cannot be looked up here and still blocks.
      if (id < cars_.size() && !cars_[id].IsOnRoad) continue;
    }
    // Player is handed on from car to car: one queued behind a car that stopped for the player
    // gets Player as well.
    return rec.LastBlockageReason == BlockageType::Player ? BlockageType::Player : BlockageType::AI;
  }
  return BlockageType::None;
}

BlockageType TrafficBlockage::IsVehicleInProgress(const TrafficLaneData& SelectedLane, float MinProgress,
                                                  int CalculationMode, float DistanceMultiplier) const {
  float L = SafeLength(SelectedLane);
  float G = s_.DistanceBetweenVehicles;
  // Progress is a share of the lane: a gap of 10 on a lane 200 long is 0.05, so a query from 0.5
  // reaches to 0.55.
  float MaxProgress = MinProgress + G / L * DistanceMultiplier;
  BlockageType r = GetTrafficBlockState(SelectedLane, MinProgress, MaxProgress);
  if (r != BlockageType::None) return r;
  if (CalculationMode >= 2) return BlockageType::None;
  for (const Monitored& T : monitored_) {
    if (MaxProgress >= 1.0f) {
      for (int j = 0; j < SelectedLane.JointLaneCount; ++j) {
        const TrafficLaneData& next = Lane(SelectedLane.JointLanes[static_cast<size_t>(j)]);
        // Starting at -1 lets a car at exactly 0, one that has just arrived, count under the
        // strict bounds.
        BlockageType nr = GetTrafficBlockState(next, -1.0f, G / SafeLength(next));
        if (nr != BlockageType::None) return nr;
      }
    }
    if (CalculationMode == 1) continue;
    if (!T.present || !SelectedLane.Bezier) continue;
    const LaneBezierHandler& bez = *SelectedLane.Bezier;
    Vec2 A = Flat(bez.GetPosition(MinProgress, true));
    Vec2 B = Flat(bez.GetPosition(MaxProgress, true));
    Quat dirA = bez.GetDirection(MinProgress), dirB = bez.GetDirection(MaxProgress);
    Vec2 FA = Flat(dirA * Vec3::Forward()), RA = Flat(dirA * Vec3::Right());
    Vec2 FB = Flat(dirB * Vec3::Forward()), RB = Flat(dirB * Vec3::Right());
    Vec2 t = Flat(T.position);
    float w = s_.LaneWidth;
    // Skips a player behind the start of the stretch; the next test skips one beyond its end.
    if (Dot2(FA, Unit(t - A)) < 0.0f) continue;
    if (Dot2(FB * -1.0f, Unit(t - B)) < 0.0f) continue;
    // Between both edges means at most LaneWidth off the centre line: with 2, an offset of 1.5 is
    // inside and 2.5 is not. Passing at either end is enough.
    if (Dot2(RA, Unit(t - (A - RA * w))) >= 0.0f && Dot2(RA * -1.0f, Unit(t - (A + RA * w))) >= 0.0f)
      return BlockageType::Player;
    if (Dot2(RB, Unit(t - (B - RB * w))) >= 0.0f && Dot2(RB * -1.0f, Unit(t - (B + RB * w))) >= 0.0f)
      return BlockageType::Player;
  }
  return BlockageType::None;
}

bool TrafficBlockage::CanJoinLane(const TrafficLaneData& NewLane, const AIVehicleLaneData& CurVehicleLaneData,
                                  float CarDistance, bool IsRoadChange) const {
  if (!IsRoadChange)
    return IsVehicleInProgress(NewLane, CurVehicleLaneData.VehicleProgress - 2.0f * CarDistance,
                               CurVehicleLaneData.CalculationMode, 1.0f) == BlockageType::None;
  const TrafficRoadData& road = map_.RoadData[static_cast<size_t>(NewLane.RoadID)];
  if (road.RoadClosed) return false;
  if (road.IntersectionID < 0) return IsVehicleInProgress(NewLane, 0.0f, 0, 1.0f) == BlockageType::None;
  // Such a lane needs the road's other lanes empty, except those marked DontWaitForThisLane. Cars
  // on the lane itself do not refuse the join.
  if (NewLane.WaitForClearIntersection) {
    for (int l = 0; l < road.LaneCount; ++l) {
      const TrafficLaneData& other = road.Lanes[static_cast<size_t>(l)];
      if (&other == &NewLane || other.DontWaitForThisLane) continue;
      if (other.TotalActiveAIVehicles > 0) return false;
    }
    return true;
  }
  if (NewLane.DontWaitForThisLane) return true;
  // An ordinary lane gives way only to cars on lanes that had to wait for a clear intersection.
  for (int l = 0; l < road.LaneCount; ++l) {
    const TrafficLaneData& other = road.Lanes[static_cast<size_t>(l)];
    if (other.WaitForClearIntersection && other.TotalActiveAIVehicles > 0) return false;
  }
  return true;
}

}  // namespace kerb
