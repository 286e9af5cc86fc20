// A light flare that turns to face the camera while seen and stretches sideways with the
// camera's distance, so a far lamp still reads as a glow.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

enum class FlareType { Negative = 0, Positive = 1 };
KERB_ENUM_NAMES(FlareType, {"Negative", 0}, {"Positive", 1})

class SimpleFlare : public Component {
  KERB_COMPONENT(SimpleFlare)
 public:
  FlareType flareType = FlareType::Negative;
  float multiplier = 3.0f;
  float FadeDist = 100.0f;
  bool canCompute = false;
  bool canFade = false;
  float Dist = 0;
  Ref<GameObject> cam;     // setting, else the main camera
  Ref<GameObject> target;  // setting, else its own object
  Vec3 temp{1, 1, 1};      // the target's local scale at start
  bool positive = false;

  static void Reflect(ClassBuilder<SimpleFlare>& c);

  // The x scale for a camera at `distance`, from the scale the target started with.
  float ScaleX(float distance) const;

  void OnStart() override;
  void OnFrame() override;
  void OnVisible() override { canCompute = true; }
  void OnInvisible() override { canCompute = false; }
};

}  // namespace kerb
