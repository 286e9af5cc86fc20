// The physics records as scene files write them: named numbers, loaded over the current value,
// with the wording designers already know for unknown keys and bad values.
#include <gtest/gtest.h>

#include "engine/core/World.h"
#include "engine/physics/PhysicsTypes.h"

namespace kerb::test {
namespace {

// Checks how the physics records read JSON and copy themselves, through FieldTraits directly and
// without loading a scene. LoadError parses the text, loads it over the record it is given and
// returns the error text, which is empty on success. The record is passed by reference, so a test
// can set values first and inspect what the load left in it.
template <class R>
std::string LoadError(const char* text, R& v) {
  World world;
  LoadContext ctx(world, "t.json");
  return FieldTraits<R>::Load(v, Json::parse(text), ctx).error();
}

TEST(PhysicsTypesTest, BadRecordsAreNamedAsBefore) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Whole messages are compared, so the wording and the order of the listed keys both matter.
  // 1e300 is a valid double but far above the float maximum of about 3.4e38, hence "too large".
  const std::vector<Case> materials = {
      {"3", "expected an object of named numbers, got an integer"},
      {R"({"grip": 1})", "unknown key 'grip' (one of: friction, bounciness)"},
      {R"({"friction": "x"})", "'friction' must be a number, got a text"},
      {R"({"bounciness": [1]})", "'bounciness' must be a number, got an array"},
      {R"({"friction": 1e300})", "'friction' is too large (1e+300)"},
  };
  for (const Case& c : materials) {
    // A new record per case keeps one load from affecting the next.
    PhysicsMaterial m;
    EXPECT_EQ(LoadError(c.json, m), c.message) << c.json;
  }
  const std::vector<Case> springs = {
      {R"({"stiff": 1})", "unknown key 'stiff' (one of: spring, damper, targetPosition)"},
      {R"({"spring": true})", "'spring' must be a number, got a bool"},
  };
  for (const Case& c : springs) {
    JointSpring s;
    EXPECT_EQ(LoadError(c.json, s), c.message) << c.json;
  }
  WheelFrictionCurve curve;
  EXPECT_EQ(LoadError(R"({"slip": 1})", curve),
            "unknown key 'slip' (one of: extremumSlip, extremumValue, asymptoteSlip, asymptoteValue, stiffness)");
}

TEST(PhysicsTypesTest, RecordsLoadOverTheirCurrentValues) {
  PhysicsMaterial m;
  // Friction is missing from the JSON below, so 0.2 must survive the load.
  m.friction = 0.2f;
  ASSERT_EQ(LoadError(R"({"bounciness": 0.5})", m), "");
  EXPECT_FLOAT_EQ(m.friction, 0.2f);
  EXPECT_FLOAT_EQ(m.bounciness, 0.5f);

  WheelFrictionCurve curve;
  ASSERT_EQ(LoadError(R"({"extremumSlip": 0.3, "extremumValue": 2, "asymptoteSlip": 1, "asymptoteValue": 1, "stiffness": 3})", curve), "");
  EXPECT_FLOAT_EQ(curve.extremumSlip, 0.3f);
  EXPECT_FLOAT_EQ(curve.extremumValue, 2.0f);
  EXPECT_FLOAT_EQ(curve.asymptoteSlip, 1.0f);
  EXPECT_FLOAT_EQ(curve.asymptoteValue, 1.0f);
  EXPECT_FLOAT_EQ(curve.stiffness, 3.0f);

  JointSpring copy;
  // Three different numbers, so a skipped or swapped field would show in the copy.
  const JointSpring source{1, 2, 0.25f};
  FieldTraits<JointSpring>::Copy(copy, source, {});
  EXPECT_FLOAT_EQ(copy.spring, 1.0f);
  EXPECT_FLOAT_EQ(copy.damper, 2.0f);
  EXPECT_FLOAT_EQ(copy.targetPosition, 0.25f);
}

}  // namespace
}  // namespace kerb::test
