// Shader techniques made when a material is first drawn in the generator's scheme.
#include "engine/render/ShaderResolver.h"

namespace kerb::render {

Ogre::Technique* ShaderResolver::handleSchemeNotFound(unsigned short, const Ogre::String& scheme, Ogre::Material* mat,
                                                      unsigned short, const Ogre::Renderable*) {
  if (scheme != Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME) return nullptr;
  if (!sg_.createShaderBasedTechnique(*mat, Ogre::MaterialManager::DEFAULT_SCHEME_NAME, scheme)) return nullptr;
  sg_.validateMaterial(scheme, mat->getName(), mat->getGroup());
  for (Ogre::Technique* t : mat->getTechniques())
    if (t->getSchemeName() == scheme) return t;
  return nullptr;
}

}  // namespace kerb::render
