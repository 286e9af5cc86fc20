// Records and enumerations shared by the physics components and queries: force modes, body
// switches, materials, springs, friction curves, ray and wheel hits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/Layers.h"
#include "engine/base/Math.h"
#include "engine/core/Record.h"
#include "engine/core/Reflection.h"
#include "engine/geometry/Bounds.h"  // the engine's one axis-aligned box type

namespace kerb {

class Collider;
class GameObject;
class RigidBody;

// Layer 2 ("Ignore Raycast") is left out of queries unless a mask names it.
constexpr LayerMask kDefaultRaycastLayers = ~(1u << 2);
constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

enum class ForceMode { Force, Impulse, VelocityChange, Acceleration };
KERB_ENUM_NAMES(ForceMode, {"Force", 0}, {"Impulse", 1}, {"VelocityChange", 2}, {"Acceleration", 3})

enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };
KERB_ENUM_NAMES(RigidbodyInterpolation, {"None", 0}, {"Interpolate", 1}, {"Extrapolate", 2})

enum class CollisionDetectionMode { Discrete, Continuous };
KERB_ENUM_NAMES(CollisionDetectionMode, {"Discrete", 0}, {"Continuous", 1})

// Bit flags in world axes; combinations are written as their integer value in scene files.
enum class RigidbodyConstraints : int {
  None = 0,
  FreezePositionX = 2,
  FreezePositionY = 4,
  FreezePositionZ = 8,
  FreezeRotationX = 16,
  FreezeRotationY = 32,
  FreezeRotationZ = 64,
  FreezePosition = 14,
  FreezeRotation = 112,
  FreezeAll = 126,
};
KERB_ENUM_NAMES(RigidbodyConstraints, {"None", 0}, {"FreezePositionX", 2}, {"FreezePositionY", 4},
                {"FreezePositionZ", 8}, {"FreezeRotationX", 16}, {"FreezeRotationY", 32},
                {"FreezeRotationZ", 64}, {"FreezePosition", 14}, {"FreezeRotation", 112},
                {"FreezeAll", 126})
KERB_ENUM_FLAGS(RigidbodyConstraints)
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
  return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasFlag(RigidbodyConstraints set, RigidbodyConstraints flag) {
  return (static_cast<int>(set) & static_cast<int>(flag)) == static_cast<int>(flag);
}

// Whether a query reports trigger colliders.
enum class QueryTriggers { Collide, Ignore };

// What a ray or sphere cast looks for; callers name only what differs from the defaults:
// physics.Raycast(from, Vec3::Down(), hit, {.maxDistance = 30, .mask = roads}).
struct CastOptions {
  float maxDistance = kInfiniteDistance;
  LayerMask mask = kDefaultRaycastLayers;
  QueryTriggers triggers = QueryTriggers::Collide;
  // The colliders of this body are passed over (a vehicle looking out from inside itself).
  const RigidBody* ignoreBody = nullptr;
};

// Surface behaviour of a collider. Two touching colliders use the average of their values.
struct PhysicsMaterial {
  float friction = 0.6f;
  float bounciness = 0.0f;
};

// The wheel suspension: spring (N/m), damper (N s/m), and the target position along the
// travel (0 = fully extended, 1 = fully compressed) where the sprung mass rests.
struct JointSpring {
  float spring = 35000.0f;
  float damper = 4500.0f;
  float targetPosition = 0.5f;
};

// Tyre force coefficient against slip: rises linearly to the extremum, falls linearly to the
// asymptote, stays there; the whole curve is multiplied by the stiffness.
struct WheelFrictionCurve {
  float extremumSlip = 0.4f;
  float extremumValue = 1.0f;
  float asymptoteSlip = 0.8f;
  float asymptoteValue = 0.5f;
  float stiffness = 1.0f;

  // The coefficient (force per newton of load) at the given slip, sign ignored.
  float Evaluate(float slip) const;
  float Peak() const;
};

// Inline: the wheels' spin solve asks for it dozens of times per wheel and step.
inline float WheelFrictionCurve::Evaluate(float slip) const {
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

struct WheelHit {
  Vec3 point;        // where the wheel touches the ground
  Vec3 normal;       // the ground's normal there
  float force = 0;   // suspension force, newtons
  Vec3 forwardDir;   // rolling direction on the ground
  Vec3 sidewaysDir;  // to the wheel's right on the ground
  float forwardSlip = 0;   // (spin speed - ground speed) / max(|ground speed|, 1 m/s); > 0 spinning
  float sidewaysSlip = 0;  // sideways speed / max(|forward speed|, 1 m/s); > 0 sliding right
  Collider* collider = nullptr;
};

struct RaycastHit {
  Vec3 point;
  Vec3 normal;
  float distance = 0;
  Collider* collider = nullptr;
  GameObject* gameObject = nullptr;
  RigidBody* rigidbody = nullptr;
};


// Scene files write these records as objects of named numbers.
KERB_RECORD(PhysicsMaterial, "physics material")
KERB_RECORD(JointSpring, "spring")
KERB_RECORD(WheelFrictionCurve, "friction curve")

}  // namespace kerb
