// Record constructors and how the traffic records are read from scene files.
#include "game/traffic/TrafficTypes.h"

#include "engine/audio/AudioSource.h"
#include "engine/base/Json.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"

namespace kerb {

VehicleTrafficData::VehicleTrafficData(GameObject* InObj, std::vector<Ref<GameObject>> InWheels,
                                       AudioSource* InHornAudio, RigidBody* InRigidbody,
                                       AICarHandler* InCarHandler)
    : VehicleObj(InObj), VehicleRigidbody(InRigidbody), Wheels(std::move(InWheels)), HornAudio(InHornAudio),
      CarHandler(InCarHandler), IsOnRoad(true) {}

SparkData::SparkData(GameObject* InObj) : Obj(InObj) {
  if (!InObj) return;
  Particle = InObj->GetComponentInChildren<ParticleSystem>(true);
  if (Particle) Particle->Stop(true, ParticleStopBehavior::StopEmittingAndClear);
}

namespace {
std::string CheckKeys(const Json& j, std::initializer_list<const char*> known) {
  if (!j.is_object()) return "expected an object, got " + JsonKind(j);
  for (auto& [k, v] : j.items()) {
    (void)v;
    bool ok = false;
    for (const char* n : known) ok = ok || k == n;
    if (!ok) return "unknown key '" + k + "'";
  }
  return "";
}
}  // namespace

std::string FieldTraits<TrafficRoadData>::Load(TrafficRoadData& v, const Json& j, LoadContext& ctx) {
  if (std::string e = CheckKeys(j, {"RoadObj", "IntersectionID", "RoadClosed"}); !e.empty()) return e;
  v = TrafficRoadData();
  if (j.contains("RoadObj"))
    if (std::string e = FieldTraits<Ref<GameObject>>::Load(v.RoadObj, j["RoadObj"], ctx); !e.empty())
      return "RoadObj: " + e;
  if (j.contains("IntersectionID"))
    if (std::string e = FieldTraits<int>::Load(v.IntersectionID, j["IntersectionID"], ctx); !e.empty())
      return "IntersectionID: " + e;
  if (j.contains("RoadClosed"))
    if (std::string e = FieldTraits<bool>::Load(v.RoadClosed, j["RoadClosed"], ctx); !e.empty())
      return "RoadClosed: " + e;
  return "";
}

void FieldTraits<TrafficRoadData>::Copy(TrafficRoadData& d, const TrafficRoadData& s, const CloneMap& map) {
  d = TrafficRoadData();
  FieldTraits<Ref<GameObject>>::Copy(d.RoadObj, s.RoadObj, map);
  d.IntersectionID = s.IntersectionID;
  d.RoadClosed = s.RoadClosed;
}

std::string FieldTraits<MapTrafficData>::Load(MapTrafficData& v, const Json& j, LoadContext& ctx) {
  if (std::string e = CheckKeys(j, {"RoadData", "comment"}); !e.empty()) return e;
  v = MapTrafficData();
  if (j.contains("RoadData")) {
    if (std::string e = FieldTraits<std::vector<TrafficRoadData>>::Load(v.RoadData, j["RoadData"], ctx); !e.empty())
      return "RoadData: " + e;
  }
  v.RoadCount = static_cast<int>(v.RoadData.size());
  return "";
}

void FieldTraits<MapTrafficData>::Copy(MapTrafficData& d, const MapTrafficData& s, const CloneMap& map) {
  FieldTraits<std::vector<TrafficRoadData>>::Copy(d.RoadData, s.RoadData, map);
  d.RoadCount = static_cast<int>(d.RoadData.size());
}

std::string FieldTraits<VehicleTrafficData>::Load(VehicleTrafficData& v, const Json& j, LoadContext& ctx) {
  if (std::string e = CheckKeys(j, {"VehicleObj", "FleeWhenHitChance"}); !e.empty()) return e;
  v = VehicleTrafficData();
  if (j.contains("VehicleObj")) {
    const Json& o = j["VehicleObj"];
    if (!o.is_string()) return "VehicleObj: expected a template name, got " + JsonKind(o);
    std::string err;
    ObjectTemplate* t = ctx.Template(o.get<std::string>(), err);
    if (!t || !t->root) return "VehicleObj: " + (err.empty() ? "template '" + o.get<std::string>() + "' is empty" : err);
    v.VehicleObj = t->root;
  }
  if (j.contains("FleeWhenHitChance"))
    if (std::string e = FieldTraits<float>::Load(v.FleeWhenHitChance, j["FleeWhenHitChance"], ctx); !e.empty())
      return "FleeWhenHitChance: " + e;
  return "";
}

void FieldTraits<VehicleTrafficData>::Copy(VehicleTrafficData& d, const VehicleTrafficData& s, const CloneMap& map) {
  d = VehicleTrafficData();
  FieldTraits<Ref<GameObject>>::Copy(d.VehicleObj, s.VehicleObj, map);
  d.FleeWhenHitChance = s.FleeWhenHitChance;
}

}  // namespace kerb
