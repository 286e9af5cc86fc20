// A ray-cast wheel on a child object of a body: spring-damper suspension, slip-based tyre
// forces from friction curves, wheel spin from motor, brake and ground torques. The model is
// described in docs/physics.md.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/physics/PhysicsTypes.h"

namespace kerb {

struct BodyState;
struct WheelSample;

class WheelCollider : public Component {
  KERB_COMPONENT(WheelCollider)
 public:
  Vec3 center;                       // the suspension's top (mount), object-local
  float radius = 0.5f;
  float suspensionDistance = 0.3f;   // travel below the mount along the object's -y
  // Where suspension and tyre forces act: this far up the suspension axis from the bottom of
  // the wheel when it sits at its mount.
  float forceAppPointDistance = 0.0f;
  JointSpring suspensionSpring;
  float mass = 20.0f;                // the wheel's own mass, for its spin inertia
  float wheelDampingRate = 0.25f;    // N m s of spin damping
  WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
  WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
  float motorTorque = 0.0f;          // N m, positive drives forward
  float brakeTorque = 0.0f;          // N m, any size up to the float maximum
  float steerAngle = 0.0f;           // degrees about the wheel's up axis, positive to the right

  // The share of the body's mass this wheel carries (kg): the body's mass split over its
  // wheels so that their loads balance about the centre of mass.
  float sprungMass() const;
  // sprungMass() of each of `wheels` (0 for an inactive one), as calls one after another would
  // give, but each body's shares solved once: a vehicle asks for all of its wheels every frame.
  static void SprungMasses(const std::vector<WheelCollider*>& wheels, std::vector<float>& out);
  // Wheel spin, revolutions per minute.
  float rpm() const { return static_cast<float>(spin_ * 60.0 / (2.0 * 3.14159265358979323846)); }
  bool isGrounded() const { return grounded_; }
  // The wheel centre on its suspension and its rotation with steer and spin.
  void GetWorldPose(Vec3& position, Quat& rotation) const;
  // False (and `hit` untouched) when the wheel is in the air.
  bool GetGroundHit(WheelHit& hit) const;
  RigidBody* attachedRigidbody() const;

  void OnEnabled() override;
  void OnDisabled() override;

  static void Reflect(ClassBuilder<WheelCollider>& c) {
    c.Field("center", &WheelCollider::center)
        .Field("radius", &WheelCollider::radius)
        .Field("suspensionDistance", &WheelCollider::suspensionDistance)
        .Field("forceAppPointDistance", &WheelCollider::forceAppPointDistance)
        .Field("suspensionSpring", &WheelCollider::suspensionSpring)
        .Field("mass", &WheelCollider::mass)
        .Field("wheelDampingRate", &WheelCollider::wheelDampingRate)
        .Field("forwardFriction", &WheelCollider::forwardFriction)
        .Field("sidewaysFriction", &WheelCollider::sidewaysFriction)
        .Field("motorTorque", &WheelCollider::motorTorque)
        .Field("brakeTorque", &WheelCollider::brakeTorque)
        .Field("steerAngle", &WheelCollider::steerAngle);
  }

 private:
  friend class PhysicsWorld;
  friend class PhysicsSync;
  friend struct WheelSimulation;
  BodyState* body_ = nullptr;  // set by the physics world
  float sprungMass_ = 0;
  double spin_ = 0;            // rad/s
  double spinAngle_ = 0;       // rad, for the pose
  bool grounded_ = false;
  WheelHit hit_;
  float travel_ = 0;           // wheel centre below the mount, metres
  bool simulated_ = false;     // has a pose from a physics step
  Vec3 mountLocal_;            // mount point in the body object's space
  Quat mountLocalRotation_;
  Vec3 mountWorld_;
  Quat mountRotation_;         // the wheel object's world rotation, without steer or spin
};

}  // namespace kerb
