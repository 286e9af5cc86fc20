// Friction curve evaluation and the scene-file readers of the physics records.
#include "engine/physics/PhysicsTypes.h"

#include "engine/base/Json.h"

#include <cmath>
#include <utility>
#include <vector>

namespace kerb {

float WheelFrictionCurve::Evaluate(float slip) const {
  float s = std::fabs(slip);
  if (!std::isfinite(s)) s = asymptoteSlip + 1.0f;
  float value;
  if (s <= extremumSlip) {
    value = extremumSlip > 1e-6f ? extremumValue * s / extremumSlip : extremumValue;
  } else if (s < asymptoteSlip) {
    float t = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
    value = extremumValue + (asymptoteValue - extremumValue) * t;
  } else {
    value = asymptoteValue;
  }
  return std::max(0.0f, value * stiffness);
}

float WheelFrictionCurve::Peak() const {
  return std::max(0.0f, std::max(extremumValue, asymptoteValue) * stiffness);
}

namespace {

// Reads {"name": number, ...} into the listed members; unknown names are errors so that a
// misspelt setting does not silently keep its default.
std::string LoadNumbers(const Json& j, const std::vector<std::pair<const char*, float*>>& members) {
  if (!j.is_object()) return "expected an object of named numbers, got " + JsonKind(j);
  for (auto& [key, value] : j.items()) {
    float* target = nullptr;
    for (auto& [n, p] : members)
      if (key == n) target = p;
    if (!target) {
      std::string all;
      for (auto& [n, p] : members) all += (all.empty() ? "" : ", ") + std::string(n);
      return "unknown key '" + key + "' (one of: " + all + ")";
    }
    if (!value.is_number()) return "'" + key + "' must be a number, got " + JsonKind(value);
    *target = value.get<float>();
  }
  return "";
}

}  // namespace

std::string FieldTraits<PhysicsMaterial>::Load(PhysicsMaterial& v, const Json& j, LoadContext&) {
  return LoadNumbers(j, {{"friction", &v.friction}, {"bounciness", &v.bounciness}});
}

std::string FieldTraits<JointSpring>::Load(JointSpring& v, const Json& j, LoadContext&) {
  return LoadNumbers(j, {{"spring", &v.spring}, {"damper", &v.damper}, {"targetPosition", &v.targetPosition}});
}

std::string FieldTraits<WheelFrictionCurve>::Load(WheelFrictionCurve& v, const Json& j, LoadContext&) {
  return LoadNumbers(j, {{"extremumSlip", &v.extremumSlip},
                         {"extremumValue", &v.extremumValue},
                         {"asymptoteSlip", &v.asymptoteSlip},
                         {"asymptoteValue", &v.asymptoteValue},
                         {"stiffness", &v.stiffness}});
}

}  // namespace kerb
