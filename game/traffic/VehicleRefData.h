// The parts of a traffic-car template that the traffic manager copies into its car record
// right after it creates the car (before this component has started).
#pragma once

#include <vector>

#include "engine/audio/AudioSource.h"
#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"
#include "game/traffic/AICarHandler.h"

namespace kerb {

class VehicleRefData : public Component {
  KERB_COMPONENT(VehicleRefData)
 public:
  std::vector<Ref<GameObject>> Wheels;
  Ref<AudioSource> HornAudio;
  Ref<GameObject> ColliderObj;
  Ref<AICarHandler> CarHandlerScript;
  Ref<RigidBody> Rigidbody;
  Ref<GameObject> HazardLightsOff;
  Ref<GameObject> HazardLightsOn;

  static void Reflect(ClassBuilder<VehicleRefData>& c) {
    c.Field("Wheels", &VehicleRefData::Wheels)
        .Field("HornAudio", &VehicleRefData::HornAudio)
        .Field("ColliderObj", &VehicleRefData::ColliderObj)
        .Field("CarHandlerScript", &VehicleRefData::CarHandlerScript)
        .Field("Rigidbody", &VehicleRefData::Rigidbody)
        .Field("HazardLightsOff", &VehicleRefData::HazardLightsOff)
        .Field("HazardLightsOn", &VehicleRefData::HazardLightsOn);
  }

  void OnStart() override;
};

}  // namespace kerb
