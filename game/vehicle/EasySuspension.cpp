// Spring, damper, force point and travel from frequency and damping ratio.
#include "game/vehicle/EasySuspension.h"

#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"

namespace kerb {

KERB_REGISTER_COMPONENT(EasySuspension)

void EasySuspension::Reflect(ClassBuilder<EasySuspension>& c) {
  c.Field("naturalFrequency", &EasySuspension::naturalFrequency)
      .Field("dampingRatio", &EasySuspension::dampingRatio)
      .Field("forceShift", &EasySuspension::forceShift)
      .Field("setSuspensionDistance", &EasySuspension::setSuspensionDistance);
}

const std::vector<WheelCollider*>& EasySuspension::Wheels() {
  const uint64_t version = world().structureVersion();
  if (!wheelsFound_ || version != wheelsVersion_) {
    wheels_ = gameObject().GetComponentsInChildren<WheelCollider>();
    wheelsVersion_ = version;
    wheelsFound_ = true;
  }
  return wheels_;
}

void EasySuspension::Retune() {
  RigidBody* body = GetComponent<RigidBody>();
  float gravity = world().Module<PhysicsWorld>().gravity().Length();
  const std::vector<WheelCollider*>& wheels = Wheels();
  // What is written below is not read by the shares: they can all be had first.
  WheelCollider::SprungMasses(wheels, masses_);
  for (size_t i = 0; i < wheels.size(); ++i) {
    WheelCollider* wc = wheels[i];
    if (!wc->isActiveAndEnabled()) continue;
    JointSpring spring = wc->suspensionSpring;
    float m = masses_[i];
    float root = std::sqrt(m) * naturalFrequency;
    spring.spring = root * root;
    spring.damper = 2.0f * dampingRatio * std::sqrt(spring.spring * m);
    wc->suspensionSpring = spring;

    Vec3 local = transform().InverseTransformPoint(wc->transform().position());
    float comY = body ? body->centerOfMass().y : 0.0f;
    wc->forceAppPointDistance = comY - local.y + wc->radius - forceShift;

    // A spring of 0 (no sprung mass, or no frequency) would make the travel infinite.
    float stiffness = spring.targetPosition * spring.spring;
    if (spring.targetPosition > 0 && setSuspensionDistance && stiffness > 0)
      wc->suspensionDistance = m * gravity / stiffness;
  }
}

}  // namespace kerb
