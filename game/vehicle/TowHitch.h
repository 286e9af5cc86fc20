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
  // few tonnes at the 0.02 s physics step.
  float spring = 300000.0f;
  float damper = 20000.0f;

  static void Reflect(ClassBuilder<TowHitch>& c);

  // The two coupling points in world space, tractor's minus trailer's (zero when coupled).
  Vec3 Gap() const;

  void OnStart() override;
  void OnPhysicsStep() override;

 private:
  Ref<RigidBody> body_;
};

}  // namespace kerb
