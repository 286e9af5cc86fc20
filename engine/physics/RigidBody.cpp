// Rigid body: reading and changing the simulated state, forces in their four modes.
#include "engine/physics/RigidBody.h"

#include "engine/physics/PhysicsInternal.h"

#include <algorithm>
#include <cmath>

namespace kerb {

// Reads and changes the simulated state of a body held by Bullet. Most methods start with Ready,
// which brings the physics up to date and yields the body's state, or null when it is not being
// simulated; readers then fall back on the pending velocities or the transform, and most changes
// are dropped. Forces and accelerations collect in the state until the next FixedStep spreads them
// over its substeps, while impulses and velocity changes act at once.
KERB_REGISTER_COMPONENT(RigidBody)

void RigidBody::OnEnabled() { world().Module<PhysicsWorld>().AddBody(*this); }
// Uses FindModule and tests the result, so disabling a body does nothing when the world has no
// physics module.
void RigidBody::OnDisabled() {
  if (auto* pw = world().FindModule<PhysicsWorld>()) pw->RemoveBody(*this);
}

namespace {
bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// state_ is tested again after the sync, because the sync may change what it points to. Callers
// must handle null.
BodyState* RigidBody::Ready() const {
  if (!state_) return nullptr;
  world().Module<PhysicsWorld>().SyncTopology();
  return state_ && state_->body && state_->inWorld ? state_ : nullptr;
}

Vec3 RigidBody::velocity() const {
  BodyState* s = Ready();
  return s ? FromBt(s->body->getLinearVelocity()) : pendingVelocity_;
}

void RigidBody::SetVelocity(Vec3 v) {
  if (!Finite(v)) return;  // a non-finite value would spread through the whole simulation
  // Stored even if the body is not simulated, so that velocity() can return it in the meantime. A
  // kinematic body keeps the value here but does not pass it to Bullet.
  pendingVelocity_ = v;
  if (BodyState* s = Ready(); s && !s->kinematic) {
    // The linear factor scales each axis: a factor of (0, 1, 1) turns (3, 4, 0) into (0, 4, 0).
    s->body->setLinearVelocity(ToBt(v) * s->body->getLinearFactor());
    s->body->activate(true);
  }
}

Vec3 RigidBody::angularVelocity() const {
  BodyState* s = Ready();
  return s ? FromBt(s->body->getAngularVelocity()) : pendingAngularVelocity_;
}

void RigidBody::SetAngularVelocity(Vec3 w) {
  if (!Finite(w)) return;  // a non-finite value would spread through the whole simulation
  pendingAngularVelocity_ = w;
  if (BodyState* s = Ready(); s && !s->kinematic) {
    s->body->setAngularVelocity(ToBt(w) * s->body->getAngularFactor());
    s->body->activate(true);
  }
}

Vec3 RigidBody::centerOfMass() const {
  BodyState* s = Ready();
  return s ? s->com : Vec3{};
}

void RigidBody::SetCenterOfMass(Vec3 local) {
  if (!Finite(local)) return;
  BodyState* s = Ready();
  if (!s) {
    Log::Warning("RigidBody on '{}': centre of mass set while the body is not simulated; ignored",
                 gameObject().name());
    return;
  }
  // A centre that equals the current one but was not set explicitly still goes on, so that comSet
  // gets recorded.
  if (s->comSet && s->com == local) return;
  // The object stays where it is; the body's frame moves under it. A point fixed to the
  // body keeps its velocity, so the new centre gets v + w x (new - old).
  btVector3 oldCom = s->body->getCenterOfMassPosition();
  btVector3 v = s->body->getLinearVelocity(), w = s->body->getAngularVelocity();
  s->com = local;
  s->comSet = true;
  world().Module<PhysicsWorld>().RebuildNow(*this);
  btVector3 newCom = s->body->getCenterOfMassPosition();
  // The old centre and both velocities had to be read before the rebuild. With v = 0, w = (0, 0,
  // 2) and the centre moved by (1, 0, 0), the new velocity is (0, 2, 0).
  if (!s->kinematic) s->body->setLinearVelocity(v + w.cross(newCom - oldCom));
}

void RigidBody::ResetCenterOfMass() {
  BodyState* s = Ready();
  if (!s || !s->comSet) return;
  s->comSet = false;
  world().Module<PhysicsWorld>().RebuildNow(*this);
}

Vec3 RigidBody::worldCenterOfMass() const {
  BodyState* s = Ready();
  return s ? FromBt(s->body->getCenterOfMassPosition()) : transform().position();
}

// The Bullet body's origin is its centre of mass, so the object's position comes from ObjectPose.
// The two frames differ by a shift alone, which is why rotation() can read the body directly.
Vec3 RigidBody::position() const {
  BodyState* s = Ready();
  return s ? FromBt(s->ObjectPose().getOrigin()) : transform().position();
}

Quat RigidBody::rotation() const {
  BodyState* s = Ready();
  return s ? FromBt(s->body->getWorldTransform().getRotation()) : transform().rotation();
}

// Writes the transform only. For a kinematic body, FixedStep reads that transform as the target of
// its next step.
void RigidBody::SetPosition(Vec3 p) { transform().SetPosition(p); }
void RigidBody::SetRotation(Quat q) { transform().SetRotation(q); }

Vec3 RigidBody::GetPointVelocity(Vec3 worldPoint) const {
  BodyState* s = Ready();
  if (!s) return pendingVelocity_;
  // Despite its name, the Bullet call takes an offset from the centre of mass in world axes, and
  // returns v + w x offset.
  return FromBt(s->body->getVelocityInLocalPoint(ToBt(worldPoint) - s->body->getCenterOfMassPosition()));
}

void RigidBody::GetInterpolatedPose(Vec3& position, Quat& rotation) const {
  position = transform().position();
  rotation = transform().rotation();
  if (interpolation == RigidbodyInterpolation::None || !state_ || !state_->inWorld) return;
  const Time& time = world().time();
  const double step = time.fixedDeltaTime();
  // The scaled time the frame has run past the last physics step.
  const float ahead = static_cast<float>(std::clamp((time.time() - time.fixedTime()) / step, 0.0, 1.0));
  // Interpolate blends between the last two poses and so shows the body up to one step late.
  // Extrapolate, below, carries the latest pose forward by its velocity instead.
  if (interpolation == RigidbodyInterpolation::Interpolate) {
    position = LerpVec(previousPosition_, position, ahead);
    rotation = Quat::Slerp(previousRotation_, rotation, ahead);
    return;
  }
  const float dt = static_cast<float>(ahead * step);
  Vec3 v = velocity(), w = angularVelocity();
  if (state_->kinematic) {
    // A kinematic body's velocity is what its last move implied.
    v = step > 0 ? (position - previousPosition_) / static_cast<float>(step) : Vec3{};
    w = {};
  }
  position += v * dt;
  const float turn = w.Length() * dt;
  // AngleAxis takes degrees, so 0.01 rad is passed as about 0.573. The threshold avoids dividing
  // by a zero length, and multiplying from the left turns about a world axis.
  if (turn > 1e-7f) rotation = Quat::AngleAxis(turn * kRad2Deg, w / w.Length()) * rotation;
}

namespace {
// The world inertia tensor of the body (for torques given as angular accelerations).
btMatrix3x3 WorldInertia(const btRigidBody& body) {
  // Bullet stores the inverse inertia along the body's own axes. It is inverted back per axis and
  // rotated into the world as R * I * R^T; an inverse of 0 means the axis cannot turn, and gives 0
  // here instead of a division by zero.
  btVector3 inv = body.getInvInertiaDiagLocal();
  auto safe = [](btScalar x) { return x > 0 ? 1 / x : btScalar(0); };
  btMatrix3x3 r = body.getWorldTransform().getBasis();
  return r * btMatrix3x3(safe(inv.x()), 0, 0, 0, safe(inv.y()), 0, 0, 0, safe(inv.z())) * r.transpose();
}
}  // namespace

void RigidBody::AddForce(Vec3 force, ForceMode mode) {
  if (!Finite(force)) return;  // a non-finite value would spread through the whole simulation
  BodyState* s = Ready();
  if (!s || s->kinematic) return;
  btRigidBody& b = *s->body;
  btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force: s->force += f; break;
    // Turned into a force by the mass: 2 m/s² on 1000 kg adds 2000 N. An inverse mass of 0 adds
    // nothing.
    case ForceMode::Acceleration: s->force += f * (b.getInvMass() > 0 ? 1 / b.getInvMass() : 0); break;
    case ForceMode::Impulse: b.applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: b.setLinearVelocity(b.getLinearVelocity() + f * b.getLinearFactor()); break;
  }
  // Bullet does not move a sleeping body, so it has to be woken for the change to show.
  b.activate(true);
}

void RigidBody::AddRelativeForce(Vec3 localForce, ForceMode mode) {
  AddForce(transform().TransformDirection(localForce), mode);
}

void RigidBody::AddTorque(Vec3 torque, ForceMode mode) {
  if (!Finite(torque)) return;  // a non-finite value would spread through the whole simulation
  BodyState* s = Ready();
  if (!s || s->kinematic) return;
  btRigidBody& b = *s->body;
  btVector3 t = ToBt(torque);
  switch (mode) {
    case ForceMode::Force: s->torque += t; break;
    // The inertia plays the part that mass has in AddForce, taken at the body's rotation at the
    // time of the call.
    case ForceMode::Acceleration: s->torque += WorldInertia(b) * t; break;
    case ForceMode::Impulse: b.applyTorqueImpulse(t); break;
    case ForceMode::VelocityChange: b.setAngularVelocity(b.getAngularVelocity() + t * b.getAngularFactor()); break;
  }
  b.activate(true);
}

void RigidBody::AddRelativeTorque(Vec3 localTorque, ForceMode mode) {
  AddTorque(transform().TransformDirection(localTorque), mode);
}

void RigidBody::AddForceAtPosition(Vec3 force, Vec3 worldPosition, ForceMode mode) {
  if (!Finite(force) || !Finite(worldPosition)) return;
  BodyState* s = Ready();
  if (!s || s->kinematic) return;
  btRigidBody& b = *s->body;
  // The lever arm is measured from the centre of mass in world axes. A force of (0, 10, 0) at an
  // offset of (2, 0, 0) adds a torque of (0, 0, 20).
  btVector3 rel = ToBt(worldPosition) - b.getCenterOfMassPosition();
  btScalar mass = b.getInvMass() > 0 ? 1 / b.getInvMass() : 0;
  btVector3 f = ToBt(force);
  switch (mode) {
    case ForceMode::Force:
      s->force += f;
      s->torque += rel.cross(f);
      break;
    case ForceMode::Acceleration:
      s->force += f * mass;
      s->torque += rel.cross(f * mass);
      break;
    case ForceMode::Impulse: b.applyImpulse(f, rel); break;
    // Multiplying by the mass makes the centre's velocity change by the given amount, while the
    // offset also adds spin according to the inertia.
    case ForceMode::VelocityChange: b.applyImpulse(f * mass, rel); break;
  }
  b.activate(true);
}

void RigidBody::Sleep() {
  BodyState* s = Ready();
  if (!s || s->kinematic) return;
  s->body->setLinearVelocity({0, 0, 0});
  s->body->setAngularVelocity({0, 0, 0});
  // Forced, because Bullet's plain setActivationState leaves a body marked DISABLE_DEACTIVATION as
  // it is, and WakeUp gives that mark to bodies with wheels.
  s->body->forceActivationState(ISLAND_SLEEPING);
}

void RigidBody::WakeUp() {
  BodyState* s = Ready();
  if (!s) return;
  // Kinematic bodies and those with wheels are kept from falling asleep by themselves. Others
  // become active with the idle timer at zero, so Bullet counts the full delay again before
  // letting them sleep.
  s->body->forceActivationState(s->kinematic || !s->wheels.empty() ? DISABLE_DEACTIVATION : ACTIVE_TAG);
  s->body->setDeactivationTime(0);
}

bool RigidBody::IsSleeping() const {
  BodyState* s = Ready();
  return s && s->body->getActivationState() == ISLAND_SLEEPING;
}

}  // namespace kerb
