// Puts the player's vehicle back at the active layout's spawn point when it has left the world:
// fallen below a floor height, or lying upside down for a few seconds.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class RigidBody;

class VehicleRespawn : public Component {
  KERB_COMPONENT(VehicleRespawn)

 public:
  float floorHeight = -5.0f;    // below this the vehicle has fallen out of the world
  float upsideDownTime = 3.0f;  // seconds on its roof (or side beyond 90 degrees) before the reset
  float lift = 0.3f;            // dropped from this far above the spawn point, so wheels land

  static void Reflect(ClassBuilder<VehicleRespawn>& c);

  // How many times the vehicle has been put back in this level.
  int resets() const { return resets_; }
  // Puts the vehicle back now (also when it is still in the world).
  void Respawn();

  void OnFrame() override;

 private:
  bool FindVehicle();
  bool SpawnPose(Vec3& position, Quat& rotation) const;
  static void Place(GameObject& body, Vec3 position, Quat rotation);

  Ref<GameObject> vehicle_;
  Ref<GameObject> trailer_;
  Vec3 trailerOffset_;   // in the vehicle's frame, as first seen
  Quat trailerTurn_;
  float upsideDown_ = 0.0f;
  int resets_ = 0;
};

}  // namespace kerb
