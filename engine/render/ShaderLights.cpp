// The generated shaders' light slots (see ShaderLights.h).
#include "engine/render/ShaderLights.h"

#include <algorithm>

namespace kerb::render {

ShaderLights::ShaderLights(Ogre::RTShader::ShaderGenerator& shaders) : shaders_(shaders) {
  shaders_.getRenderState(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME)->setLightCountAutoUpdate(false);
}

Ogre::Vector3i ShaderLights::SlotsFor(const SceneLights& lights, int perPixel) {
  // A negative `perPixel` becomes 0: std::clamp is undefined when its upper bound lies below its
  // lower.
  const int local = std::max(0, perPixel);
  // With `perPixel` 4, 6 point, 2 directional and 1 spot light give (4, 1, 1).
  return Ogre::Vector3i(std::clamp(lights.point, 0, local), std::clamp(lights.directional, 0, 1),
                        std::clamp(lights.spot, 0, local));
}

void ShaderLights::Sync(const SceneLights& lights, int perPixel) {
  const Ogre::Vector3i slots = SlotsFor(lights, perPixel);
  // The first call gets past this: `slots_` starts at -1s, which SlotsFor never returns.
  if (slots == slots_) return;
  slots_ = slots;
  shaders_.getRenderState(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME)->setLightCount(slots);
  // Shaders already made keep the old count until invalidated.
  shaders_.invalidateScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
}

}  // namespace kerb::render
