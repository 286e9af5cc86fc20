// Night driving: gives the player's vehicle two headlight beams ahead and red tail lights behind,
// as soon as the vehicle is in the level.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class HeadlightsOn : public Component {
  KERB_COMPONENT(HeadlightsOn)

 public:
  float range = 30.0f;      // how far the beams reach
  float spotAngle = 60.0f;  // full cone of each beam, degrees
  float intensity = 2.0f;
  float tailRange = 4.0f;

  static void Reflect(ClassBuilder<HeadlightsOn>& c);

  // The vehicle whose lights were switched on, null until then.
  GameObject* vehicle() const { return vehicle_.get(); }

  void OnFrame() override;

 private:
  void AddLight(GameObject& parent, const char* name, Vec3 local, Vec3 euler, bool beam);

  Ref<GameObject> vehicle_;
};

}  // namespace kerb
