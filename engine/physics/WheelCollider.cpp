// The ray-cast wheel: suspension, tyre forces, implicit wheel-spin solve, sprung masses and
// the wheel's pose. docs/physics.md derives the model.
#include "engine/physics/WheelCollider.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/WheelSpinSolver.h"

namespace kerb {

// Simulates wheels as rays instead of round shapes. A ray from the suspension mount finds the
// ground, its length gives the spring load, and load and slip give the tyre forces. UpdateMount
// and UpdateSprungMasses prepare the mount poses and mass shares that Cast and Step read, so they
// have to run first. Step pushes the body with the resulting impulses, while FollowKinematic only
// rolls the wheels along. Both leave contact, travel and spin in the wheel, where GetWorldPose and
// GetGroundHit pick them up between steps.
KERB_REGISTER_COMPONENT(WheelCollider)

void WheelCollider::OnEnabled() { world().Module<PhysicsWorld>().AddWheel(*this); }
void WheelCollider::OnDisabled() {
  // The physics world may already be absent here. Clearing grounded_ stops GetGroundHit from
  // reporting the last contact of a disabled wheel.
  if (auto* pw = world().FindModule<PhysicsWorld>()) pw->RemoveWheel(*this);
  grounded_ = false;
}

RigidBody* WheelCollider::attachedRigidbody() const {
  // body_ is set only while the physics world has the wheel linked; otherwise the owner is looked
  // up from the object.
  if (body_) return body_->owner;
  return PhysicsWorld::OwningBody(gameObject());
}

float WheelCollider::sprungMass() const {
  // Syncing comes before the body_ test because the physics world sets that pointer. The shares
  // are then solved afresh for all wheels of the body, since moving one mount changes every share.
  if (isActiveAndEnabled()) world().Module<PhysicsWorld>().SyncTopology();
  if (!body_) return 0;
  for (WheelCollider* w : body_->wheels) WheelSimulation::UpdateMount(*w, body_->owner->transform());
  WheelSimulation::UpdateSprungMasses(*body_);
  return sprungMass_;
}

void WheelCollider::SprungMasses(const std::vector<WheelCollider*>& wheels, std::vector<float>& out) {
  // Results keep the order of the input, and a wheel that is skipped below keeps its 0.
  out.assign(wheels.size(), 0.0f);
  // The bodies solved in this call: nothing a solve reads changes between wheels.
  std::vector<const BodyState*> solved;
  for (size_t i = 0; i < wheels.size(); ++i) {
    const WheelCollider& w = *wheels[i];
    if (!w.isActiveAndEnabled()) continue;
    w.world().Module<PhysicsWorld>().SyncTopology();
    if (!w.body_) continue;
    if (std::find(solved.begin(), solved.end(), w.body_) == solved.end()) {
      for (WheelCollider* other : w.body_->wheels) WheelSimulation::UpdateMount(*other, w.body_->owner->transform());
      WheelSimulation::UpdateSprungMasses(*w.body_);
      solved.push_back(w.body_);
    }
    out[i] = w.sprungMass_;
  }
}

void WheelCollider::GetWorldPose(Vec3& position, Quat& rotation) const {
  Vec3 up;
  Quat base;
  Vec3 mount;
  // Before the first physics step there is no simulated mount or travel, so the wheel is shown at
  // the object's transform with the suspension fully extended.
  if (simulated_ && body_) {
    mount = mountWorld_;
    base = mountRotation_;
  } else {
    mount = transform().TransformPoint(center);
    base = transform().rotation();
  }
  up = base * Vec3::Up();
  float travel = simulated_ ? travel_ : std::max(0.0f, suspensionDistance);
  position = mount - up * travel;
  // Steering is applied outside the spin, so the axle turns with the steering. In the other order
  // the steering axis would tumble with the rolling wheel.
  rotation = base * Quat::AngleAxis(steerAngle, Vec3::Up()) *
             Quat::AngleAxis(static_cast<float>(spinAngle_ * kRad2Deg), Vec3::Right());
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
  if (!grounded_) return false;
  hit = hit_;
  return true;
}

// ----- the model -----

namespace {

// Far beyond any real wheel (about 10 million rpm), yet every figure derived from the spin
// stays a finite float even under a motor torque of the float maximum.
constexpr double kMaxSpin = 1e6;
// A spin that is not finite becomes 0, because spin_ feeds the next step's solve and a NaN would
// otherwise persist.
double SafeSpin(double omega) { return std::isfinite(omega) ? std::clamp(omega, -kMaxSpin, kMaxSpin) : 0.0; }

bool Finite(const btVector3& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

}  // namespace

void WheelSimulation::UpdateMount(WheelCollider& w, const Transform& bodyObject) {
  const Transform& t = w.transform();
  Quat inv = bodyObject.rotation().Inverse();
  // Only rotation and position are undone, not scale, so the offset stays in world units and Cast
  // can place it with a rigid transform.
  w.mountLocal_ = inv * (t.TransformPoint(w.center) - bodyObject.position());
  w.mountLocalRotation_ = inv * t.rotation();
}

void WheelSimulation::UpdateSprungMasses(BodyState& b) {
  // Shares m_i with sum m_i = M and sum m_i (p_i - c) = 0 in the body's ground plane (x, z),
  // as close to equal shares as possible: m = M/n + A^T (A A^T)^-1 (b - A M/n).
  auto& ws = b.wheels;
  const size_t n = ws.size();
  if (n == 0) return;
  double mass = std::max(0.0f, b.owner->mass);
  // A single wheel carries everything wherever it sits, as no split could balance it.
  if (n == 1) {
    ws[0]->sprungMass_ = static_cast<float>(mass);
    return;
  }
  // Starts from equal shares and solves for the smallest correction. With 100 kg and two wheels at
  // dz 1 and -3, the shares go from 50 and 50 to 75 and 25, where 75 x 1 equals 25 x 3.
  std::vector<double> dx(n), dz(n), m(n, mass / n);
  for (size_t i = 0; i < n; ++i) {
    dx[i] = ws[i]->mountLocal_.x - b.com.x;
    dz[i] = ws[i]->mountLocal_.z - b.com.z;
  }
  double A[3][3] = {}, r[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    double row[3] = {1, dx[i], dz[i]};
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) A[p][q] += row[p] * row[q];
    // r[0] stays 0 because equal shares already add up to the mass; only the two balance equations
    // have an error to correct.
    r[1] -= dx[i] * m[i];
    r[2] -= dz[i] * m[i];
  }
  // Collinear wheels leave the system singular: a small ridge keeps the least-squares answer.
  double scale = A[0][0] + A[1][1] + A[2][2];
  for (int p = 0; p < 3; ++p) A[p][p] += 1e-9 * scale;
  // Gaussian elimination with partial pivoting.
  double y[3] = {r[0], r[1], r[2]};
  // Rows are swapped through idx, so A and y stay in place and must be read through idx from here
  // on.
  int idx[3] = {0, 1, 2};
  for (int c = 0; c < 3; ++c) {
    int piv = c;
    for (int p = c + 1; p < 3; ++p)
      if (std::fabs(A[idx[p]][c]) > std::fabs(A[idx[piv]][c])) piv = p;
    std::swap(idx[c], idx[piv]);
    double diag = A[idx[c]][c];
    if (std::fabs(diag) < 1e-15) continue;
    for (int p = c + 1; p < 3; ++p) {
      double f = A[idx[p]][c] / diag;
      for (int q = c; q < 3; ++q) A[idx[p]][q] -= f * A[idx[c]][q];
      y[idx[p]] -= f * y[idx[c]];
    }
  }
  double lambda[3] = {0, 0, 0};
  for (int c = 2; c >= 0; --c) {
    double sum = y[idx[c]];
    for (int q = c + 1; q < 3; ++q) sum -= A[idx[c]][q] * lambda[q];
    double diag = A[idx[c]][c];
    // A pivot skipped during elimination gives a zero multiplier here instead of a division by
    // almost nothing.
    lambda[c] = std::fabs(diag) < 1e-15 ? 0 : sum / diag;
  }
  double total = 0;
  for (size_t i = 0; i < n; ++i) {
    // A centre of mass outside the wheels asks for negative shares, which are cut to 0 and the
    // rest rescaled to the full mass. With 100 kg and wheels at dz 1 and 3, the solve gives 150
    // and -50, which end as 100 and 0.
    m[i] = std::max(0.0, m[i] + lambda[0] + lambda[1] * dx[i] + lambda[2] * dz[i]);
    total += m[i];
  }
  for (size_t i = 0; i < n; ++i) {
    double share = total > 0 ? m[i] * mass / total : mass / n;
    ws[i]->sprungMass_ = std::isfinite(share) ? static_cast<float>(share) : 0.0f;
  }
}

// One wheel's suspension ray from its mount along -up.
struct WheelSample {
  WheelCollider* w = nullptr;
  btVector3 mount, up, forward;
  bool hit = false;
  float distance = 0;
  btVector3 point, normal;
  const btCollisionObject* object = nullptr;
  int child = -1;
};

WheelSample WheelSimulation::Cast(btCollisionWorld& world, const BodyState& b, const btTransform& objPose, WheelCollider& w,
                                  LayerMask mask) {
  WheelSample s;
  s.w = &w;
  Quat rot = FromBt(objPose.getRotation()) * w.mountLocalRotation_;
  s.mount = objPose * ToBt(w.mountLocal_);
  s.up = ToBt(rot * Vec3::Up());
  // Steering turns only the forward direction. The rotation stored for GetWorldPose leaves it out,
  // because that method adds the steer angle itself.
  s.forward = ToBt(Quat::AngleAxis(w.steerAngle, rot * Vec3::Up()) * (rot * Vec3::Forward()));
  w.mountWorld_ = FromBt(s.mount);
  w.mountRotation_ = rot;
  float radius = std::max(0.0f, w.radius);
  float travel = std::max(0.0f, w.suspensionDistance);
  // The ray reaches the bottom of a fully extended wheel, so a miss means the wheel is in the air.
  float length = travel + radius;
  if (length > 1e-4f && Finite(s.mount)) {
    RayQuery q;
    q.mask = mask;
    q.hitTriggers = false;
    q.ignore = &b;
    btVector3 to = s.mount - s.up * length;
    world.rayTest(s.mount, to, q);
    if (!q.hits.empty()) {
      s.hit = true;
      s.distance = q.hits[0].fraction * length;
      s.point = s.mount - s.up * s.distance;
      s.normal = q.hits[0].normal;
      // The normal must face the wheel, or the load along it would pull the body down.
      if (s.normal.dot(s.up) < 0) s.normal = -s.normal;
      s.object = q.hits[0].object;
      s.child = q.hits[0].child;
    }
  }
  return s;
}

void WheelSimulation::FollowKinematic(btCollisionWorld& world, BodyState& b, float dt, LayerMask mask) {
  btRigidBody& body = *b.body;
  const btTransform objPose = b.ObjectPose();
  const btVector3 com = body.getCenterOfMassPosition();
  for (WheelCollider* w : b.wheels) {
    WheelSample s = Cast(world, b, objPose, *w, mask);
    const float radius = std::max(0.0f, w->radius);
    const float travelMax = std::max(0.0f, w->suspensionDistance);
    w->simulated_ = true;
    w->hit_ = WheelHit{};
    if (!s.hit) {
      w->grounded_ = false;
      w->travel_ = travelMax;
      // In the air the wheel keeps its last spin. The angle is wrapped to one turn so it does not
      // lose precision as it grows.
      w->spinAngle_ = std::fmod(w->spinAngle_ + w->spin_ * dt, 2.0 * 3.14159265358979323846);
      continue;
    }
    // Forward is projected onto the ground plane. If it points almost along the normal nothing
    // usable is left, and the speed stays 0.
    btVector3 fwd = s.forward - s.normal * s.forward.dot(s.normal);
    btVector3 side(0, 0, 0);
    double vx = 0;
    if (fwd.length2() > 1e-8f) {
      fwd.normalize();
      side = s.normal.cross(fwd);
      vx = body.getVelocityInLocalPoint(s.point - com).dot(fwd);
    }
    // The wheel rolls with the road; nothing pushes anything.
    w->spin_ = radius > 1e-4f ? SafeSpin(vx / radius) : 0.0;
    w->grounded_ = true;
    w->travel_ = std::clamp(s.distance - radius, 0.0f, travelMax);
    w->hit_.point = FromBt(s.point);
    w->hit_.normal = FromBt(s.normal);
    w->hit_.forwardDir = FromBt(fwd);
    w->hit_.sidewaysDir = FromBt(side);
    w->hit_.collider = ColliderOf(s.object, s.child);
    w->spinAngle_ = std::fmod(w->spinAngle_ + w->spin_ * dt, 2.0 * 3.14159265358979323846);
  }
}

void WheelSimulation::Step(btCollisionWorld& world, BodyState& b, float h, float gravity, LayerMask mask) {
  btRigidBody& body = *b.body;
  const btTransform objPose = b.ObjectPose();
  const btVector3 com = body.getCenterOfMassPosition();

  std::vector<WheelSample> samples;
  samples.reserve(b.wheels.size());
  // Both counts must be complete before any force is worked out, because the friction caps and
  // hard stops below are divided among the wheels that share them.
  int grounded = 0, bottomed = 0;
  for (WheelCollider* w : b.wheels) {
    WheelSample s = Cast(world, b, objPose, *w, mask);
    if (s.hit) {
      ++grounded;
      if (s.distance < std::max(0.0f, w->radius)) ++bottomed;
    }
    samples.push_back(s);
  }

  // Every wheel works from the same state; impulses are applied afterwards.
  struct Push {
    btRigidBody* target;
    btVector3 impulse, point;
  };
  std::vector<Push> impulses;
  impulses.reserve(samples.size() * 2);
  for (WheelSample& s : samples) {
    WheelCollider& w = *s.w;
    const double radius = std::max(0.0f, w.radius);
    // A solid disc's inertia, so 20 kg at 0.5 m gives 2.5. The floor keeps the spin solve from
    // dividing by zero for a massless or zero-radius wheel.
    const double inertia = std::max(0.5 * std::max(0.0f, w.mass) * radius * radius, 1e-3);
    const float travelMax = std::max(0.0f, w.suspensionDistance);
    if (!s.hit) {
      // With zero load the solve has no tyre force, so only motor, brake and damping change the
      // spin.
      SpinResult sr = SolveWheelSpin(w.spin_, h, inertia, radius, w.motorTorque, w.brakeTorque, w.wheelDampingRate, 0,
                                0, w.forwardFriction, 0, 0);
      w.spin_ = SafeSpin(sr.omega);
      w.grounded_ = false;
      w.travel_ = travelMax;
      w.hit_ = WheelHit{};
      w.spinAngle_ = std::fmod(w.spinAngle_ + w.spin_ * h, 2.0 * 3.14159265358979323846);
      w.simulated_ = true;
      continue;
    }
    btRigidBody* ground = const_cast<btRigidBody*>(btRigidBody::upcast(s.object));
    bool groundDynamic = ground && !ground->isStaticOrKinematicObject();
    // Speeds are taken relative to the ground, so a wheel resting on a moving platform does not
    // count as sliding. An object that is not a rigid body counts as still.
    auto groundVelocity = [&](const btVector3& p) {
      return ground ? ground->getVelocityInLocalPoint(p - ground->getCenterOfMassPosition()) : btVector3(0, 0, 0);
    };
    const btVector3& n = s.normal;
    // With radius 0.5 and travel 0.3, a hit at 0.7 puts the wheel 0.2 below the mount and leaves
    // 0.1 of compression.
    float wheelTravel = std::clamp(s.distance - static_cast<float>(radius), 0.0f, travelMax);
    float compression = travelMax - wheelTravel;
    btVector3 vMount = body.getVelocityInLocalPoint(s.mount - com) - groundVelocity(s.point);
    // Dividing by this turns speed along the normal into speed along the suspension; the floor
    // limits the result when the ground is steep to the wheel. A positive rate means closing.
    float upDotN = std::max(0.1f, s.up.dot(n));
    float compressionRate = -vMount.dot(n) / upDotN;
    const JointSpring& sp = w.suspensionSpring;
    float target = Clamp01(sp.targetPosition) * travelMax;
    // The sprung weight is carried directly, so at rest the spring term vanishes at the target. A
    // targetPosition of 0.5 with 0.3 of travel therefore settles at 0.15 of compression, whatever
    // the spring's stiffness.
    float load = w.sprungMass_ * gravity + sp.spring * (compression - target) + sp.damper * compressionRate;
    // A negative load would have the suspension pull the body towards the ground.
    if (!std::isfinite(load) || load < 0) load = 0;

    btVector3 app = s.mount + s.up * (w.forceAppPointDistance - static_cast<float>(radius));
    btVector3 fwd = s.forward - n * s.forward.dot(n);
    btVector3 side(0, 0, 0);
    double fx = 0, fy = 0, vx = 0, vy = 0;
    if (fwd.length2() > 1e-8f) {
      fwd.normalize();
      side = n.cross(fwd);
      btVector3 vContact = body.getVelocityInLocalPoint(s.point - com) - groundVelocity(s.point);
      vx = vContact.dot(fwd);
      vy = vContact.dot(side);
      // The 1 m/s floor keeps slip finite near standstill. SolveWheelSpin uses the same floor, so
      // the slips computed here match its own.
      double denom = std::max(std::fabs(vx), 1.0);
      double sideSlip = vy / denom;
      double fyRaw = -(sideSlip >= 0 ? 1.0 : -1.0) * w.sidewaysFriction.Evaluate(static_cast<float>(sideSlip)) * load;
      double fyMax = w.sidewaysFriction.Peak() * load;
      SpinResult sr = SolveWheelSpin(w.spin_, h, inertia, radius, w.motorTorque, w.brakeTorque, w.wheelDampingRate, vx,
                                load, w.forwardFriction, fyRaw, fyMax);
      w.spin_ = SafeSpin(sr.omega);
      fx = std::isfinite(sr.fx) ? sr.fx : 0.0;
      // The sideways force shares the friction ellipse with the one the spin solve settled on.
      double fxMax = w.forwardFriction.Peak() * load;
      // The forward force is evaluated again without scaling, because sr.fx has already been cut
      // to the ellipse and would hide the excess. With both forces at their peak e is 2, and fy
      // shrinks to about 0.71 of its raw value.
      double unscaledFx = 0;
      if (fxMax > 0) {
        double slip = (w.spin_ * radius - vx) / denom;
        unscaledFx = (slip >= 0 ? 1 : -1) * w.forwardFriction.Evaluate(static_cast<float>(slip)) * load;
      }
      double e = (fxMax > 0 ? (unscaledFx / fxMax) * (unscaledFx / fxMax) : 0) +
                 (fyMax > 0 ? (fyRaw / fyMax) * (fyRaw / fyMax) : 0);
      fy = e > 1 ? fyRaw / std::sqrt(e) : fyRaw;
      // Friction may not reverse the contact's velocity within one step, or a car standing
      // still jitters for ever.
      auto limit = [&](double f, const btVector3& dir, double v) {
        // k is the speed gained per unit of impulse. At 0.1 m/s, k 0.001, four grounded wheels and
        // a 0.02 s step, each wheel may push with at most 1250 N.
        double k = body.computeImpulseDenominator(s.point, dir);
        if (groundDynamic) k += ground->computeImpulseDenominator(s.point, dir);
        if (k <= 0) return f;
        double cap = std::fabs(v) / (k * grounded * h);
        return std::clamp(f, -cap, cap);
      };
      fy = limit(fy, side, vy);
      // SolveWheelSpin returns exactly 0 when the brake holds, so only a locked wheel is capped.
      // Capping a turning one would leave a car at rest unable to pull away, as its cap is 0.
      if (w.spin_ == 0.0) fx = limit(fx, fwd, vx);
      w.hit_.forwardSlip = static_cast<float>((w.spin_ * radius - vx) / denom);
      w.hit_.sidewaysSlip = static_cast<float>(sideSlip);
    } else {
      w.hit_.forwardSlip = w.hit_.sidewaysSlip = 0;
    }
    btVector3 impulse = (n * load + fwd * static_cast<float>(fx) + side * static_cast<float>(fy)) * h;
    if (Finite(impulse)) {
      impulses.push_back({&body, impulse, app});
      // Movable ground takes the opposite push at the contact point.
      if (groundDynamic) impulses.push_back({ground, -impulse, s.point});
    }
    // Beyond its travel the wheel is a hard stop: cancel the approach at the mount.
    if (s.distance < radius && bottomed > 0) {
      // Acts only while the mount is still approaching. At -2 m/s, k 0.001 and two bottomed
      // wheels, each adds 1000 N s.
      double vn = vMount.dot(n);
      double k = body.computeImpulseDenominator(s.mount, n);
      if (vn < 0 && k > 0) impulses.push_back({&body, n * static_cast<float>(-vn / (k * bottomed)), s.mount});
    }

    w.grounded_ = true;
    w.travel_ = wheelTravel;
    w.hit_.point = FromBt(s.point);
    w.hit_.normal = FromBt(n);
    w.hit_.force = load;
    w.hit_.forwardDir = FromBt(fwd);
    w.hit_.sidewaysDir = FromBt(side);
    w.hit_.collider = ColliderOf(s.object, s.child);
    w.spinAngle_ = std::fmod(w.spinAngle_ + w.spin_ * h, 2.0 * 3.14159265358979323846);
    w.simulated_ = true;
  }

  for (const Push& p : impulses) {
    // applyImpulse takes the point relative to the centre of mass. Other bodies are woken so that
    // a sleeping one reacts to the wheel.
    p.target->applyImpulse(p.impulse, p.point - p.target->getCenterOfMassPosition());
    if (p.target != &body) p.target->activate(true);
  }
}

}  // namespace kerb
