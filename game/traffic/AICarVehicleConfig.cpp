// How the traffic car's tuning is read from a template and copied into a new car.
#include "game/traffic/AICarVehicleConfig.h"

#include "engine/base/Json.h"

#include <functional>
#include <map>

namespace kerb {

namespace {

using FieldLoader = std::function<std::string(AICarVehicleConfig&, const Json&, LoadContext&)>;

template <class F>
FieldLoader Loader(F AICarVehicleConfig::*member) {
  return [member](AICarVehicleConfig& v, const Json& j, LoadContext& ctx) { return FieldTraits<F>::Load(v.*member, j, ctx); };
}

// The one list of the record's fields by name.
const std::map<std::string, FieldLoader>& Fields() {
  static const std::map<std::string, FieldLoader> fields = {
      {"WheelTransforms", Loader(&AICarVehicleConfig::WheelTransforms)},
      {"FrontWheelsInitalRotations", Loader(&AICarVehicleConfig::FrontWheelsInitalRotations)},
      {"RearWheelsInitialRotations", Loader(&AICarVehicleConfig::RearWheelsInitialRotations)},
      {"FrontWheels", Loader(&AICarVehicleConfig::FrontWheels)},
      {"RearWheels", Loader(&AICarVehicleConfig::RearWheels)},
      {"CenterOfMass", Loader(&AICarVehicleConfig::CenterOfMass)},
      {"ForwardStiffness", Loader(&AICarVehicleConfig::ForwardStiffness)},
      {"SidewaysStiffness", Loader(&AICarVehicleConfig::SidewaysStiffness)},
      {"RigidbodyDrag", Loader(&AICarVehicleConfig::RigidbodyDrag)},
      {"DamageTaken", Loader(&AICarVehicleConfig::DamageTaken)},
      {"MaxSteer", Loader(&AICarVehicleConfig::MaxSteer)},
      {"MaxSpeed", Loader(&AICarVehicleConfig::MaxSpeed)},
      {"SpeedPercentLimitSteer", Loader(&AICarVehicleConfig::SpeedPercentLimitSteer)},
      {"MaxSteerLimit", Loader(&AICarVehicleConfig::MaxSteerLimit)},
      {"Slip", Loader(&AICarVehicleConfig::Slip)},
      {"Drag", Loader(&AICarVehicleConfig::Drag)},
      {"ForceAmount", Loader(&AICarVehicleConfig::ForceAmount)},
  };
  return fields;
}

}  // namespace

std::string FieldTraits<AICarVehicleConfig>::Load(AICarVehicleConfig& v, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) return "expected an object, got " + JsonKind(j);
  for (auto& [k, val] : j.items()) {
    auto it = Fields().find(k);
    if (it == Fields().end()) return "unknown key '" + k + "'";
    if (std::string e = it->second(v, val, ctx); !e.empty()) return k + ": " + e;
  }
  // A speed scale or steering limit share of 0 or below would divide by zero while driving.
  if (!(v.MaxSpeed > 0.0f)) return "MaxSpeed: must be above 0";
  if (!(v.SpeedPercentLimitSteer < 1.0f)) return "SpeedPercentLimitSteer: must be below 1";
  if (!(v.MaxSteer > 0.0f)) return "MaxSteer: must be above 0";
  if (!(v.Slip > 0.0f)) return "Slip: must be above 0";
  return "";
}

void FieldTraits<AICarVehicleConfig>::Copy(AICarVehicleConfig& d, const AICarVehicleConfig& s, const CloneMap& map) {
  d = s;
  FieldTraits<std::vector<Ref<GameObject>>>::Copy(d.WheelTransforms, s.WheelTransforms, map);
  FieldTraits<std::vector<Ref<WheelCollider>>>::Copy(d.FrontWheels, s.FrontWheels, map);
  FieldTraits<std::vector<Ref<WheelCollider>>>::Copy(d.RearWheels, s.RearWheels, map);
}

}  // namespace kerb
