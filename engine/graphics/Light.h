// Light components: directional (the sun, along the object's forward), point and spot lights.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

enum class LightType { Directional, Point, Spot };
KERB_ENUM_NAMES(LightType, {"Directional", 0}, {"Point", 1}, {"Spot", 2})
enum class LightShadows { None, Hard, Soft };
KERB_ENUM_NAMES(LightShadows, {"None", 0}, {"Hard", 1}, {"Soft", 2})

class Light : public Component {
  KERB_COMPONENT(Light)
 public:
  LightType type = LightType::Point;
  float intensity = 1;
  Color color = Color::White();
  float range = 10;       // point and spot lights
  float spotAngle = 30;   // full cone angle in degrees
  LightShadows shadows = LightShadows::None;
  float shadowStrength = 1;
  int cullingMask = -1;

  static void Reflect(ClassBuilder<Light>& c);

  // The direction the light shines (the object's forward).
  Vec3 direction() const { return transform().forward(); }

  void OnCreate() override;
  void OnDestroyed() override;
};

}  // namespace kerb
