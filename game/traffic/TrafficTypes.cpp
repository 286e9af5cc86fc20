// Record constructors and the descriptions of the traffic records read from scene files.
#include "game/traffic/TrafficTypes.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Json.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"

namespace kerb {

// IsOnRoad starts true for a real car, while a default-made record such as a template keeps it
// false.
VehicleTrafficData::VehicleTrafficData(GameObject* InObj, std::vector<Ref<GameObject>> InWheels,
                                       AudioSource* InHornAudio, RigidBody* InRigidbody,
                                       AICarHandler* InCarHandler)
    : VehicleObj(InObj), VehicleRigidbody(InRigidbody), Wheels(std::move(InWheels)), HornAudio(InHornAudio),
      CarHandler(InCarHandler), IsOnRoad(true) {}

// A null object leaves both references empty.
SparkData::SparkData(GameObject* InObj) : Obj(InObj) {
  if (!InObj) return;
  Particle = InObj->GetComponentInChildren<ParticleSystem>(true);
  // Clearing also removes particles already emitted, so an effect that was playing when pooled
  // does not stay visible.
  if (Particle) Particle->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
}

KERB_DEFINE_RECORD(TrafficRoadData)
void DescribeRecord(RecordBuilder<TrafficRoadData>& r) {
  // Lanes are not among the scene fields, so a road read here has none until TrafficNetwork::Build
  // creates them.
  r.Field("RoadObj", &TrafficRoadData::RoadObj)
      .Field("IntersectionID", &TrafficRoadData::IntersectionID)
      .Field("RoadClosed", &TrafficRoadData::RoadClosed);
}

KERB_DEFINE_RECORD(MapTrafficData)
void DescribeRecord(RecordBuilder<MapTrafficData>& r) {
  // Reading fills the list directly and bypasses AddRoad, so the count is set once the record is
  // complete.
  r.Field("RoadData", &MapTrafficData::RoadData).Ignore("comment").Finish([](MapTrafficData& m) {
    m.RoadCount = static_cast<int>(m.RoadData.size());
  });
}

namespace {
// Traffic cars are made from templates: the entry names one, and holds its root.
Result<void> TemplateRoot(Ref<GameObject>& v, const Json& o, LoadContext& ctx) {
  // The kind is tested before the value is read as a string below.
  if (!o.is_string()) return Fail("expected a template name, got " + JsonKind(o));
  Result<ObjectTemplate*> t = ctx.Template(o.get<std::string>());
  if (!t) return t.failure();
  // An empty template fails here, so the reference is only set to an existing root.
  if (!t.value()->root) return Fail("template '" + o.get<std::string>() + "' is empty");
  v = t.value()->root;
  return Ok();
}
}  // namespace

KERB_DEFINE_RECORD(VehicleTrafficData)
void DescribeRecord(RecordBuilder<VehicleTrafficData>& r) {
  // The other fields stay at their defaults in a template; CreateCarOnLane takes wheels, horn,
  // body and handler from the new car's VehicleRefData.
  r.Field("VehicleObj", &VehicleTrafficData::VehicleObj, TemplateRoot)
      .Field("FleeWhenHitChance", &VehicleTrafficData::FleeWhenHitChance);
}

}  // namespace kerb
