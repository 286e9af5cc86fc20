// A towed trailer: its wheel models follow its wheel colliders, and a tiny rolling torque
// keeps its wheels from locking at rest.
#pragma once

#include <vector>

#include "engine/core/Core.h"

namespace kerb {

class RigidBody;
class WheelCollider;

class Trailer : public Component {
  KERB_COMPONENT(Trailer)
 public:
  std::vector<Ref<WheelCollider>> Wheel_Colliders;
  std::vector<Ref<GameObject>> Wheel_Transforms;
  Ref<RigidBody> rigid;
  Vec3 centerOfMass;

  static void Reflect(ClassBuilder<Trailer>& c);

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kerb
