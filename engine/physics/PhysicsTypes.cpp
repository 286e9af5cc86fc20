// Friction curve evaluation and the descriptions of the physics records.
#include "engine/physics/PhysicsTypes.h"

#include "engine/base/Json.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace kerb {

// Finds a friction curve's highest coefficient and tells the record loader how to read materials,
// springs and friction curves from JSON. Each description starts with NamedNumbers, which fixes
// the error wording, then names its fields, whose values go through Number. Peak is floored at
// zero like Evaluate; with the default curve it is max(1.0, 0.5) * 1.0 = 1.0.
float WheelFrictionCurve::Peak() const {
  return std::max(0.0f, std::max(extremumValue, asymptoteValue) * stiffness);
}

namespace {

// The messages start with a verb because BadValue puts the key in front, as in "'friction' must be
// a number". On failure v is left untouched.
Result<void> Number(float& v, const Json& j, LoadContext&) {
  if (!j.is_number()) return Fail("must be a number, got " + JsonKind(j));
  const double x = j.get<double>();
  // The range is checked as a double, before the narrowing: 1e39 is refused here. The negated
  // comparison also refuses NaN.
  if (!(std::fabs(x) <= std::numeric_limits<float>::max())) return Fail("is too large (" + j.dump() + ")");
  v = static_cast<float>(x);
  return Ok();
}

// Unknown names are errors that list the known ones, so that a misspelt setting does not
// silently keep its default.
template <class R>
RecordBuilder<R>& NamedNumbers(RecordBuilder<R>& r) {
  return r.NotAnObject("expected an object of named numbers, got {kind}")
      .UnknownKey("unknown key '{key}' (one of: {keys})")
      .BadValue("'{key}' {error}");
}

}  // namespace

KERB_DEFINE_RECORD(PhysicsMaterial)
void DescribeRecord(RecordBuilder<PhysicsMaterial>& r) {
  NamedNumbers(r).Field("friction", &PhysicsMaterial::friction, Number).Field("bounciness", &PhysicsMaterial::bounciness, Number);
}

KERB_DEFINE_RECORD(JointSpring)
void DescribeRecord(RecordBuilder<JointSpring>& r) {
  NamedNumbers(r)
      .Field("spring", &JointSpring::spring, Number)
      .Field("damper", &JointSpring::damper, Number)
      .Field("targetPosition", &JointSpring::targetPosition, Number);
}

KERB_DEFINE_RECORD(WheelFrictionCurve)
void DescribeRecord(RecordBuilder<WheelFrictionCurve>& r) {
  NamedNumbers(r)
      .Field("extremumSlip", &WheelFrictionCurve::extremumSlip, Number)
      .Field("extremumValue", &WheelFrictionCurve::extremumValue, Number)
      .Field("asymptoteSlip", &WheelFrictionCurve::asymptoteSlip, Number)
      .Field("asymptoteValue", &WheelFrictionCurve::asymptoteValue, Number)
      .Field("stiffness", &WheelFrictionCurve::stiffness, Number);
}

}  // namespace kerb
