// A simulated body: the object (and the colliders on it and its children) moves under forces,
// gravity and contacts; a kinematic body follows its transform and pushes dynamic ones.
#pragma once

#include "engine/core/Core.h"
#include "engine/physics/PhysicsTypes.h"

namespace kerb {

struct BodyState;

class RigidBody : public Component {
  KERB_COMPONENT(RigidBody)
 public:
  float mass = 1.0f;
  float drag = 0.0f;          // linear: velocity loses drag x v per second
  float angularDrag = 0.05f;  // the same for spin
  bool useGravity = true;
  bool isKinematic = false;
  RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
  bool detectCollisions = true;
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;

  // Metres per second, world space. Setters and forces ignore values that are not finite.
  Vec3 velocity() const;
  void SetVelocity(Vec3 v);
  // Radians per second about world axes; a positive y turns forward towards the right.
  Vec3 angularVelocity() const;
  void SetAngularVelocity(Vec3 w);

  // Centre of mass in the object's local space; computed from the colliders until set.
  Vec3 centerOfMass() const;
  void SetCenterOfMass(Vec3 local);
  void ResetCenterOfMass();
  Vec3 worldCenterOfMass() const;

  // The body's pose as the simulation has it (the object's transform after each step).
  Vec3 position() const;
  Quat rotation() const;
  // Teleports the body (keeps its velocity).
  void SetPosition(Vec3 p);
  void SetRotation(Quat q);
  // Velocity of a world point fixed to the body.
  Vec3 GetPointVelocity(Vec3 worldPoint) const;

  // Force and Acceleration act over the next physics step; Impulse and VelocityChange change
  // the velocity at once.
  void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);
  void AddRelativeForce(Vec3 localForce, ForceMode mode = ForceMode::Force);
  void AddTorque(Vec3 torque, ForceMode mode = ForceMode::Force);
  void AddRelativeTorque(Vec3 localTorque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vec3 force, Vec3 worldPosition, ForceMode mode = ForceMode::Force);

  void Sleep();
  void WakeUp();
  bool IsSleeping() const;

  // The pose before the last physics step, for blending when drawing between steps.
  Vec3 previousPosition() const { return previousPosition_; }
  Quat previousRotation() const { return previousRotation_; }
  // Where to draw the body in the current frame, which usually ends between two physics
  // steps: with Interpolate, blended from the pose before the last step to the pose after it
  // by how far the frame is into the next step (drawing lags by up to one step, smoothly);
  // with Extrapolate, the pose after the last step carried on by the velocities; with None,
  // the pose after the last step. Kinematic bodies blend the same way.
  void GetInterpolatedPose(Vec3& position, Quat& rotation) const;

  void OnEnabled() override;
  void OnDisabled() override;

  static void Reflect(ClassBuilder<RigidBody>& c) {
    c.Field("mass", &RigidBody::mass)
        .Field("drag", &RigidBody::drag)
        .Field("angularDrag", &RigidBody::angularDrag)
        .Field("useGravity", &RigidBody::useGravity)
        .Field("isKinematic", &RigidBody::isKinematic)
        .Field("interpolation", &RigidBody::interpolation)
        .Field("detectCollisions", &RigidBody::detectCollisions)
        .Field("collisionDetectionMode", &RigidBody::collisionDetectionMode)
        .Field("constraints", &RigidBody::constraints)
        .Operation("Sleep", &RigidBody::Sleep)
        .Operation("WakeUp", &RigidBody::WakeUp);
  }

 private:
  friend class PhysicsWorld;
  friend class PhysicsSync;
  BodyState* Ready() const;  // the live body, after bringing the physics world up to date
  BodyState* state_ = nullptr;
  // Kept while the body is not in the simulation (disabled, or before its first step).
  Vec3 pendingVelocity_, pendingAngularVelocity_;
  Vec3 previousPosition_;
  Quat previousRotation_;
};

}  // namespace kerb
