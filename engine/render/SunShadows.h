// Private to engine/render: the sun's shadows, one depth map over the view or two or three split
// along it (PSSM), read by the generated shaders, switched and sized by the quality level.
#pragma once

#include <memory>

#include <Ogre.h>
#include <OgreRTShaderSystem.h>

namespace kerb::render {

class OgreSetup;

class SunShadows {
 public:
  // Sets the scene up for the maps (off until Sync switches them on) and their caster material.
  explicit SunShadows(OgreSetup& ogre);
  ~SunShadows();
  SunShadows(const SunShadows&) = delete;
  SunShadows& operator=(const SunShadows&) = delete;

  // `sunCastsShadows`: a shining sun asks for them; the quality level decides size, reach and
  // the number of maps (1 to 3).
  void Sync(bool sunCastsShadows, int shadowResolution, float shadowDistance, int splits);

 private:
  void MakeCasterMaterial();

  OgreSetup& ogre_;
  Ogre::RTShader::SubRenderState* pssm_ = nullptr;
  std::shared_ptr<Ogre::PSSMShadowCameraSetup> pssmSetup_;
  std::shared_ptr<Ogre::LiSPSMShadowCameraSetup> singleSetup_;  // one map
  bool on_ = false;
  int resolution_ = -1;
  float distance_ = -1;
  int splits_ = -1;
};

}  // namespace kerb::render
