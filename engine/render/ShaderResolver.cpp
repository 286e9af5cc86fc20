// Shader techniques made when a material is first drawn in the generator's scheme.
#include "engine/render/ShaderResolver.h"

namespace kerb::render {

Ogre::Technique* ShaderResolver::handleSchemeNotFound(unsigned short, const Ogre::String& scheme, Ogre::Material* mat,
                                                      unsigned short, const Ogre::Renderable*) {
  if (scheme != Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME) return nullptr;
  if (!sg_.createShaderBasedTechnique(*mat, Ogre::MaterialManager::DEFAULT_SCHEME_NAME, scheme)) return nullptr;
  // A surface that glows by itself is drawn with lighting on (the generator's way to give it a
  // colour without a texture) but with no diffuse, ambient or specular part: every light slot
  // would add nothing, at the full cost per pixel (lenses, flares, light shafts, particles).
  const Ogre::Technique* source = mat->getNumTechniques() > 0 ? mat->getTechnique(0) : nullptr;
  if (source && source->getNumPasses() > 0 &&
      source->getPass(0)->getUserObjectBindings().getUserAny(kTakesNoLight).has_value()) {
    Ogre::RTShader::RenderState* state = sg_.getRenderState(scheme, mat->getName(), mat->getGroup(), 0);
    state->setLightCountAutoUpdate(false);
    state->setLightCount(Ogre::Vector3i(0, 0, 0));
  }
  sg_.validateMaterial(scheme, mat->getName(), mat->getGroup());
  for (Ogre::Technique* t : mat->getTechniques())
    if (t->getSchemeName() == scheme) return t;
  return nullptr;
}

}  // namespace kerb::render
