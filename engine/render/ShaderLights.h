// Private to engine/render: how many lights of each kind the generated shaders light a pixel with,
// fixed per scene and quality level instead of following each camera's lights.
#pragma once

#include <Ogre.h>
#include <OgreRTShaderSystem.h>

namespace kerb::render {

// A scene's lights, by kind.
struct SceneLights {
  int directional = 0;
  int point = 0;
  int spot = 0;
};

// Left to itself the shader generator counts the lights each camera sees and makes every shader
// again whenever that count changes: the shadow splits' cameras and the player's see different
// lights, so every frame rebuilt every shader three or four times. Here the count is the scene's
// lights of each kind, switched on or not, at most `perPixel` point and `perPixel` spot lights
// (the level's per-pixel lights; each object takes the nearest of each kind) and one sun, and
// the shaders are made again only when that changes (a scene, a quality level, lights made or
// removed).
class ShaderLights {
 public:
  explicit ShaderLights(Ogre::RTShader::ShaderGenerator& shaders);

  void Sync(const SceneLights& lights, int perPixel);
  // Point, directional and spot slots in the generated shaders (OGRE's order).
  const Ogre::Vector3i& slots() const { return slots_; }

  // The slots for a scene's lights: at most one sun, at most `perPixel` of each local kind.
  static Ogre::Vector3i SlotsFor(const SceneLights& lights, int perPixel);

 private:
  Ogre::RTShader::ShaderGenerator& shaders_;
  Ogre::Vector3i slots_{-1, -1, -1};
};

}  // namespace kerb::render
