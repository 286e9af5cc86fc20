// The sun's split shadow maps and the material that draws into them (see SunShadows.h).
#include "engine/render/SunShadows.h"

#include <algorithm>

#include "engine/render/OgreSetup.h"

namespace kerb::render {

namespace {
// Where the maps start along the view (metres from the camera).
constexpr float kNear = 0.3f;
}  // namespace

SunShadows::SunShadows(OgreSetup& ogre) : ogre_(ogre) {
  Ogre::SceneManager* scene = &ogre_.scene();
  // They start off; the quality level and the lights switch them on (Sync).
  scene->setShadowTextureCountPerLightType(Ogre::Light::LT_DIRECTIONAL, 3);
  scene->setShadowTextureSelfShadow(true);
  scene->setShadowCasterRenderBackFaces(false);
  pssmSetup_ = std::make_shared<Ogre::PSSMShadowCameraSetup>();
  pssmSetup_->setOptimalAdjustFactor(0, 2);
  pssmSetup_->setOptimalAdjustFactor(1, 1);
  pssmSetup_->setOptimalAdjustFactor(2, 0.5f);
  // One map: warped towards the camera as each split is (factor 1, the middle split's), or a
  // vehicle a few metres off gets coarser shadows than its split gave it.
  singleSetup_ = std::make_shared<Ogre::LiSPSMShadowCameraSetup>();
  singleSetup_->setOptimalAdjustFactor(1);
  MakeCasterMaterial();
}

// The scene holds the split set-up too; ours must go before Root takes the scene away.
SunShadows::~SunShadows() = default;

void SunShadows::Sync(bool sunCastsShadows, int shadowResolution, float shadowDistance, int splits) {
  Ogre::SceneManager* scene = &ogre_.scene();
  Ogre::RTShader::ShaderGenerator* shaders = &ogre_.shaders();
  bool on = sunCastsShadows && shadowResolution > 0 && shadowDistance > 0;
  int size = std::clamp(shadowResolution, 64, 4096);
  float distance = std::max(1.0f, shadowDistance);
  const int count = std::clamp(splits, 1, 3);
  if (on == on_ && (!on || (size == resolution_ && distance == distance_ && count == splits_))) return;
  Ogre::RTShader::RenderState* state =
      shaders->getRenderState(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
  if (pssm_) {
    state->removeSubRenderState(pssm_);
    pssm_ = nullptr;
  }
  if (on) {
    scene->setShadowTechnique(Ogre::SHADOWTYPE_TEXTURE_ADDITIVE_INTEGRATED);
    // The nearest split gets the level's full resolution. Of three, the two farther ones cover
    // more ground at a glance and take half of it each (a third of the drawing for little loss);
    // of two, the far one holds the middle distance too and keeps the full size. Each split is
    // a pass of its own over its casters: two instead of three took a third off a frame's
    // drawing on the software GL.
    const auto n = static_cast<size_t>(count);
    scene->setShadowTextureCountPerLightType(Ogre::Light::LT_DIRECTIONAL, n);
    scene->setShadowTextureSettings(static_cast<Ogre::uint16>(size), n, Ogre::PF_FLOAT32_R);
    for (size_t i = 1; i < n && n == 3; ++i) {
      auto half = static_cast<Ogre::uint16>(std::max(64, size / 2));
      scene->setShadowTextureConfig(i, half, half, Ogre::PF_FLOAT32_R);
    }
    scene->setShadowFarDistance(distance);
    pssm_ = shaders->createSubRenderState(Ogre::RTShader::IntegratedPSSM3::Type);
    auto* receivers = static_cast<Ogre::RTShader::IntegratedPSSM3*>(pssm_);
    if (n == 1) {
      // One map over the view within the reach: each pixel reads one map instead of two (on the
      // software GL every read is paid by every pixel, whichever split holds it).
      scene->setShadowCameraSetup(singleSetup_);
      receivers->setSplitPoints({kNear, distance});
    } else {
      pssmSetup_->calculateSplitPoints(n, kNear, distance);
      pssmSetup_->setSplitPadding(0.5f);
      scene->setShadowCameraSetup(pssmSetup_);
      receivers->setSplitPoints(pssmSetup_->getSplitPoints());
    }
    state->addTemplateSubRenderState(pssm_);
  } else {
    scene->setShadowTechnique(Ogre::SHADOWTYPE_NONE);
  }
  // Every generated shader reads (or no longer reads) the maps.
  shaders->invalidateScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
  on_ = on;
  resolution_ = size;
  distance_ = distance;
  splits_ = count;
}

void SunShadows::MakeCasterMaterial() {
  // The shadow maps hold the window depth of the nearest caster, as the generated receivers
  // expect; a slope-scaled bias keeps lit faces from shadowing themselves.
  auto& gpm = Ogre::HighLevelGpuProgramManager::getSingleton();
  Ogre::HighLevelGpuProgramPtr vp =
      gpm.createProgram("kerb/shadow-caster/vp", Ogre::RGN_INTERNAL, "glsl", Ogre::GPT_VERTEX_PROGRAM);
  vp->setSource(
      "#version 150\n"
      "in vec4 vertex;\n"
      "uniform mat4 worldViewProj;\n"
      "void main() { gl_Position = worldViewProj * vertex; }\n");
  Ogre::HighLevelGpuProgramPtr fp =
      gpm.createProgram("kerb/shadow-caster/fp", Ogre::RGN_INTERNAL, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
  fp->setSource(
      "#version 150\n"
      "out vec4 fragColour;\n"
      "void main() {\n"
      "  float z = gl_FragCoord.z;\n"
      "  fragColour = vec4(z + 0.0004 + 2.0 * fwidth(z), 0.0, 0.0, 1.0);\n"
      "}\n");
  Ogre::MaterialPtr caster = Ogre::MaterialManager::getSingleton().create("kerb/shadow-caster", Ogre::RGN_INTERNAL);
  Ogre::Pass* pass = caster->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setVertexProgram(vp->getName(), false);
  pass->setFragmentProgram(fp->getName(), false);
  pass->getVertexProgramParameters()->setNamedAutoConstant("worldViewProj",
                                                           Ogre::GpuProgramParameters::ACT_WORLDVIEWPROJ_MATRIX);
  caster->load();
  ogre_.scene().setShadowTextureCasterMaterial(caster);
}

}  // namespace kerb::render
