// The hitch between a tractor and its trailer: a stiff spring-damper that holds the trailer's
// coupling point on the tractor's, so the trailer is pulled, pushed and free to swing.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class RigidBody;

class TowHitch : public Component {
  KERB_COMPONENT(TowHitch)
 public:
  // The towing vehicle's body.
  Ref<RigidBody> tractor;
  // The coupling point in the trailer's space and in the tractor's space.
  Vec3 anchor;
  Vec3 tractorAnchor;
  // Newtons per metre of gap and newton-seconds per metre of gap speed. The defaults suit a
  // few tonnes at the 0.02 s physics step; lighter or shorter bodies get them softened (below).
  float spring = 300000.0f;
  float damper = 20000.0f;

  static void Reflect(ClassBuilder<TowHitch>& c);

  // The two coupling points in world space, tractor's minus trailer's (zero when coupled).
  Vec3 Gap() const;
  // What the hitch acts with: `spring` and `damper`, each limited so that one physics step
  // cannot overshoot the coupling (worked out at the first step with both bodies).
  float springInUse() const { return springInUse_; }
  float damperInUse() const { return damperInUse_; }

  void OnStart() override;
  void OnPhysicsStep() override;

 private:
  void Tune(RigidBody& own, RigidBody& other);

  Ref<RigidBody> body_;
  bool tuned_ = false;
  float springInUse_ = 0;
  float damperInUse_ = 0;
};

}  // namespace kerb
