// The rejoin route of a knocked-off traffic car, built over many frames.
#include "game/traffic/AICarRouteBuilder.h"

#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "game/traffic/AICarHandler.h"
#include "game/traffic/TrafficTypes.h"

namespace kerb {

AICarRouteBuilder::AICarRouteBuilder(AICarHandler& car, Vec3 destination)
    : car_(car), destination_(destination) {
  physics_ = &car.world().Module<PhysicsWorld>();
  int road = car.world().layers().NameToLayer("Road");
  roadMask_ = road >= 0 ? (1u << road) : 0u;
}

bool AICarRouteBuilder::GroundBelow(Vec3 from, float distance, Vec3& hitPoint, LayerMask mask) const {
  RaycastHit hit;
  if (!physics_->Raycast(from, Vec3::Down(), hit, {.maxDistance = distance, .mask = mask})) return false;
  hitPoint = hit.point;
  return true;
}

Routine AICarRouteBuilder::Run() {
  // Without a mesh nothing can be planned; a failed start, end or path ends the run. Either
  // way an empty route is published, which hands the car back to its lane.
  NavHit start, end;
  Vec3 ground;
  bool ok = Refresh() && GroundBelow(car_.transform().position() + Vec3{0, 5, 0}, 100.0f, ground, kDefaultRaycastLayers) &&
            mesh_->SamplePosition(ground, 100.0f, start);
  co_await NextFrame();
  ok = ok && Refresh() && GroundBelow(destination_ + Vec3{0, 5, 0}, 100.0f, ground, kDefaultRaycastLayers) &&
       mesh_->SamplePosition(ground, 100.0f, end);
  co_await NextFrame();
  NavPath path;
  if (ok && Refresh()) path = mesh_->CalculatePath(start.position, end.position);
  co_await NextFrame();
  if (!ok || path.status == NavPathStatus::Invalid || path.corners.empty()) {
    Publish();
    co_return;
  }
  co_await SplitPoints(path);
  for (Vec3 q : FinalPaths) co_await Waypoint(q);

  Vec3 final;
  if (GroundBelow(destination_ + Vec3{0, 3, 0}, 50.0f, final, kDefaultRaycastLayers))
    PathTempStorage.push_back(final);
  else
    Log::Error("Failed to raycast final point. Final point not added to path list!");
  Publish();
}

bool AICarRouteBuilder::Refresh() {
  // Looked up after every frame: the scene may have replaced or dropped its mesh meanwhile.
  mesh_ = car_.navMesh();
  return mesh_ != nullptr;
}

Routine AICarRouteBuilder::SplitPoints(const NavPath& path) {
  for (size_t j = 1; j < path.corners.size(); ++j) {
    Vec3 a = path.corners[j - 1];
    Vec3 b = path.corners[j];
    int n = static_cast<int>(std::ceil(Distance(a, b) / 20.0f));
    bool haveHeight = false;
    float height = 0.0f;
    for (int s = 0; s < n; ++s) {
      Vec3 p = LerpVec(a, b, static_cast<float>(s) / static_cast<float>(n));
      if (haveHeight) p.y = height;
      RaycastHit hit;
      if (physics_->Raycast(p, Vec3::Down(), hit, {.maxDistance = 50.0f, .mask = roadMask_}) ||
          physics_->Raycast(p, Vec3::Up(), hit, {.maxDistance = 50.0f, .mask = roadMask_}))
        p = hit.point;
      NavHit sample;
      if (Refresh() && mesh_->SamplePosition(p, 50.0f, sample)) {
        FinalPaths.push_back(sample.position);
        haveHeight = true;
        height = sample.position.y;
      } else {
        Log::Error("Failed to SamplePosition D:");
      }
      co_await NextFrame();
    }
  }
}

Routine AICarRouteBuilder::Waypoint(Vec3 q) {
  NavHit edge, P;
  if (!Refresh() || !mesh_->FindClosestEdge(q, edge) || !mesh_->SamplePosition(edge.position, 10.0f, P)) co_return;

  // Reference direction: back toward the waypoint before, or behind the car for the first.
  Vec3 F = PathTempStorage.empty() ? -car_.transform().forward() : (PathTempStorage.back() - P.position).Normalized();

  // A ring of probes 2 units around the edge point finds the side off the road.
  Vec3 offSum;
  float angleSum = 0.0f;
  int count = 0;
  for (int a = 0; a < 360; a += 30) {
    Vec3 X = P.position + Quat::AngleAxis(static_cast<float>(a), Vec3::Up()) * F * 2.0f;
    Vec3 ground;
    if (GroundBelow(X + Vec3{0, 5, 0}, 50.0f, ground, kDefaultRaycastLayers)) {
      NavHit onMesh;
      if (Refresh() && !mesh_->SamplePosition(ground, 1.0f, onMesh)) {
        offSum += ground;
        angleSum += static_cast<float>(a);
        ++count;
      }
    } else {
      Log::Error("Failed to hit ground alignment raycast!");
    }
    co_await NextFrame();
  }
  // With nothing off the road around it the point has no direction across the road.
  if (count == 0) co_return;

  if (!Refresh()) co_return;
  float M = angleSum / static_cast<float>(count);
  Vec3 A = offSum / static_cast<float>(count);
  Vec3 D = Vec3{P.position.x - A.x, 0.0f, P.position.z - A.z}.Normalized();
  for (int k = 1; k <= 4; ++k) {
    NavHit across, opposite, Q;
    if (!mesh_->SamplePosition(P.position + D * (5.0f * static_cast<float>(k)), 5.0f, across)) continue;
    if (!mesh_->FindClosestEdge(across.position, opposite)) continue;
    if (!mesh_->SamplePosition(opposite.position, 10.0f, Q)) continue;
    if (Distance(Q.position, P.position) < 5.0f) continue;
    float t = M < 180.0f ? 0.25f : 0.75f;
    Vec3 W = P.position + (Q.position - P.position) * t;
    NavHit placed;
    if (mesh_->SamplePosition(W, 15.0f, placed)) {
      PathTempStorage.push_back(placed.position);
      co_await NextFrame();
    }
    break;
  }
  co_await NextFrame();
}

void AICarRouteBuilder::Publish() {
  AICarVehicleData& data = car_.PathData;
  data.GeneratedPath = PathTempStorage;
  data.HasPathGenerated = true;
  data.CurPathId = 0;
  data.Path.reset();
  // A route without a single waypoint gives the driving nothing to head for: the car counts
  // as arrived and goes back onto its lane.
  if (data.GeneratedPath.empty()) data.HasReachedDestination = true;
}

}  // namespace kerb
