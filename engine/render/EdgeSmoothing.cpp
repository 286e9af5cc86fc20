// The picture the world's views draw into and the pass that smooths its edges (see EdgeSmoothing.h).
#include "engine/render/EdgeSmoothing.h"

#include <algorithm>

#include <OgreRectangle2D.h>

#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"

namespace kerb::render {

namespace {

// Each pixel compares the brightness of the four points between it and its diagonal
// neighbours (one bilinear read each covers four pixels), takes the direction across the
// strongest change as the edge's normal, and blends along the edge: two reads a third of the
// way out, or four reaching further where that stays within the neighbours' range (a long,
// shallow edge). A flat area has no direction and keeps its colour. No branches: the software
// rasteriser would pay for both sides anyway.
const char* const kVertexSource =
    "#version 150\n"
    "in vec4 vertex;\n"
    "in vec2 uv0;\n"
    "out vec2 uv;\n"
    "void main() { uv = uv0; gl_Position = vec4(vertex.xy, 0.0, 1.0); }\n";

const char* const kFragmentSource =
    "#version 150\n"
    "uniform sampler2D picture;\n"
    "uniform vec4 texel;\n"  // 1 / width, 1 / height
    "in vec2 uv;\n"
    "out vec4 fragColour;\n"
    "float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }\n"
    "vec3 at(ivec2 p, ivec2 last) { return texelFetch(picture, clamp(p, ivec2(0), last), 0).rgb; }\n"
    "void main() {\n"
    "  vec2 px = texel.xy;\n"
    "  ivec2 last = textureSize(picture, 0) - 1;\n"
    "  ivec2 p = ivec2(uv / px);\n"
    "  vec3 m = at(p, last);\n"
    "  float lNW = luma(at(p + ivec2(-1, -1), last));\n"
    "  float lNE = luma(at(p + ivec2(1, -1), last));\n"
    "  float lSW = luma(at(p + ivec2(-1, 1), last));\n"
    "  float lSE = luma(at(p + ivec2(1, 1), last));\n"
    "  float lM = luma(m);\n"
    "  float lMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));\n"
    "  float lMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));\n"
    "  vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));\n"
    "  float reduce = max((lNW + lNE + lSW + lSE) * (0.25 / 8.0), 1.0 / 128.0);\n"
    "  float scale = 1.0 / (min(abs(dir.x), abs(dir.y)) + reduce);\n"
    "  dir = clamp(dir * scale, vec2(-2.0), vec2(2.0)) * px;\n"
    "  vec3 a = 0.5 * (texture(picture, uv - dir * (1.0 / 6.0)).rgb + texture(picture, uv + dir * (1.0 / 6.0)).rgb);\n"
    "  vec3 b = a * 0.5 + 0.25 * (texture(picture, uv - dir * 0.5).rgb + texture(picture, uv + dir * 0.5).rgb);\n"
    "  float lB = luma(b);\n"
    "  float outside = max(step(lB, lMin - 1e-6), step(lMax + 1e-6, lB));\n"
    "  vec3 smoothed = mix(b, a, outside);\n"
    // Low contrast (texture grain, soft shading) is no edge: it keeps its own colour.
    "  float edge = step(max(0.06, lMax * 0.15), lMax - lMin);\n"
    "  fragColour = vec4(mix(m, smoothed, edge), 1.0);\n"
    "}\n";

}  // namespace

EdgeSmoothing::EdgeSmoothing(OgreSetup& ogre) : ogre_(ogre) {
  // A scene of its own holding only the full-window quad; the shader generator never sees it
  // (the quad's programs are written here).
  scene_ = ogre_.root().createSceneManager();
  camera_ = scene_->createCamera("kerb/edge-smoothing/camera");
  scene_->getRootSceneNode()->attachObject(camera_);
  quad_ = new Ogre::Rectangle2D(true);
  quad_->setCorners(-1, 1, 1, -1);
  quad_->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
  quad_->setCastShadows(false);
  scene_->getRootSceneNode()->attachObject(quad_);
  MakeMaterial();
  quad_->setMaterial(material_);
}

EdgeSmoothing::~EdgeSmoothing() {
  DropPicture();
  if (quad_) {
    quad_->detachFromParent();
    delete quad_;
  }
  if (material_) Ogre::MaterialManager::getSingleton().remove(material_);
  ogre_.root().destroySceneManager(scene_);
}

void EdgeSmoothing::MakeMaterial() {
  auto& gpm = Ogre::HighLevelGpuProgramManager::getSingleton();
  Ogre::HighLevelGpuProgramPtr vp =
      gpm.createProgram("kerb/edge-smoothing/vp", Ogre::RGN_INTERNAL, "glsl", Ogre::GPT_VERTEX_PROGRAM);
  vp->setSource(kVertexSource);
  Ogre::HighLevelGpuProgramPtr fp =
      gpm.createProgram("kerb/edge-smoothing/fp", Ogre::RGN_INTERNAL, "glsl", Ogre::GPT_FRAGMENT_PROGRAM);
  fp->setSource(kFragmentSource);
  material_ = Ogre::MaterialManager::getSingleton().create("kerb/edge-smoothing", Ogre::RGN_INTERNAL);
  Ogre::Pass* pass = material_->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setDepthCheckEnabled(false);
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  pass->setVertexProgram(vp->getName(), false);
  pass->setFragmentProgram(fp->getName(), false);
  Ogre::GpuProgramParametersSharedPtr params = pass->getFragmentProgramParameters();
  params->setNamedConstant("picture", 0);
  params->setNamedAutoConstant("texel", Ogre::GpuProgramParameters::ACT_INVERSE_TEXTURE_SIZE, 0);
  Ogre::TextureUnitState* tu = pass->createTextureUnitState();
  tu->setTextureAddressingMode(Ogre::TAM_CLAMP);
  tu->setTextureFiltering(Ogre::TFO_BILINEAR);
  material_->load();
}

void EdgeSmoothing::MakePicture(unsigned width, unsigned height) {
  DropPicture();
  ++pictureId_;
  // No alpha: an alpha target washes out the blended particles (see the platform notes).
  texture_ = Ogre::TextureManager::getSingleton().createManual(
      "kerb/edge-smoothing/picture-" + std::to_string(pictureId_), Ogre::RGN_INTERNAL, Ogre::TEX_TYPE_2D, width, height, 0, Ogre::PF_X8R8G8B8,
      Ogre::TU_RENDERTARGET);
  picture_ = texture_->getBuffer()->getRenderTarget();
  picture_->setAutoUpdated(true);
  material_->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setTexture(texture_);
  viewport_ = ogre_.window().addViewport(camera_, kViewportOrder);
  viewport_->setClearEveryFrame(false);
  viewport_->setOverlaysEnabled(false);
  viewport_->setSkiesEnabled(false);
  viewport_->setShadowsEnabled(false);
}

void EdgeSmoothing::DropPicture() {
  if (!picture_) return;
  // The world's views on it go first: nothing may draw into it should it outlive its texture.
  picture_->removeAllViewports();
  picture_->removeAllListeners();
  ogre_.window().removeViewport(kViewportOrder);
  viewport_ = nullptr;
  material_->getTechnique(0)->getPass(0)->getTextureUnitState(0)->setBlank();
  picture_ = nullptr;
  Ogre::TextureManager::getSingleton().remove(texture_);
  texture_.reset();
}

Ogre::RenderTarget& EdgeSmoothing::Sync(bool on) {
  Ogre::RenderWindow& window = ogre_.window();
  if (!on) {
    DropPicture();
    return window;
  }
  const unsigned w = std::max(1u, window.getWidth()), h = std::max(1u, window.getHeight());
  if (!picture_ || picture_->getWidth() != w || picture_->getHeight() != h) MakePicture(w, h);
  return *picture_;
}

}  // namespace kerb::render
