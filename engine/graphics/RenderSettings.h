// Scene-wide drawing settings: fog, ambient light and the sky. A scene file sets them in its
// "render" section: {"fog": true, "fogColor": [..], "fogMode": "Linear", "fogStart": 20, ...}.
#pragma once

#include <string>

#include "engine/base/Math.h"
#include "engine/core/Reflection.h"
#include "engine/base/Result.h"

namespace kerb {

enum class FogMode { Linear, Exponential, ExponentialSquared };
KERB_ENUM_NAMES(FogMode, {"Linear", 0}, {"Exponential", 1}, {"ExponentialSquared", 2})

struct RenderSettings {
  bool fog = false;
  FogMode fogMode = FogMode::ExponentialSquared;
  Color fogColor{0.5f, 0.5f, 0.5f, 1};
  float fogDensity = 0.01f;
  float fogStart = 0;
  float fogEnd = 300;
  Color ambientLight{0.2f, 0.2f, 0.2f, 1};
  float ambientIntensity = 1;
  Color skyColor{0.45f, 0.6f, 0.85f, 1};
  std::string skybox;  // a material name; empty: the sky colour

  // These settings with a "render" section's read over them; unknown keys are errors so typos
  // are caught.
  Result<RenderSettings> Read(const Json& j) const;
};

}  // namespace kerb
