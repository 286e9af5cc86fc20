// Once started, the template's references are replaced by the car's own components.
#include "game/traffic/VehicleRefData.h"

namespace kerb {

KERB_REGISTER_COMPONENT(VehicleRefData)

void VehicleRefData::OnStart() {
  HornAudio = GetComponent<AudioSource>();
  CarHandlerScript = GetComponent<AICarHandler>();
  Rigidbody = GetComponent<RigidBody>();
}

}  // namespace kerb
