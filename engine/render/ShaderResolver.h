// Private to engine/render: makes shader techniques for materials on demand (OGRE's GL3+ has no
// fixed pipeline, so every material is drawn through the shader generator).
#pragma once

#include <Ogre.h>
#include <OgreRTShaderSystem.h>

namespace kerb::render {

// Set (to true) in the user bindings of a material's first pass that glows by itself and takes
// no light: its shaders are made with no light slots (see ShaderResolver.cpp).
inline constexpr const char* kTakesNoLight = "kerb/takes-no-light";

class ShaderResolver : public Ogre::MaterialManager::Listener {
 public:
  explicit ShaderResolver(Ogre::RTShader::ShaderGenerator& sg) : sg_(sg) {}
  Ogre::Technique* handleSchemeNotFound(unsigned short, const Ogre::String& scheme, Ogre::Material* mat, unsigned short,
                                        const Ogre::Renderable*) override;

 private:
  Ogre::RTShader::ShaderGenerator& sg_;
};

}  // namespace kerb::render
