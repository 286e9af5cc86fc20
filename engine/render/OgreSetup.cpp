// OGRE's start on a borrowed window and its tear-down (see OgreSetup.h).
#include "engine/render/OgreSetup.h"

#include <cstdlib>
#include <filesystem>

#include "engine/base/Log.h"
#include "engine/render/OgreConvert.h"
#include "engine/render/ShaderResolver.h"

#ifndef KERB_OGRE_PLUGIN_DIR
#define KERB_OGRE_PLUGIN_DIR "/usr/lib/x86_64-linux-gnu/OGRE"
#endif
#ifndef KERB_OGRE_MEDIA_DIR
#define KERB_OGRE_MEDIA_DIR "/usr/share/OGRE/Media"
#endif

namespace kerb::render {

Result<void> OgreSetup::Open(const OgreSetupOptions& options) {
  // Before Root, or OGRE writes its whole log to standard output.
  logManager_ = new Ogre::LogManager();
  // KERBSIDE_OGRE_LOG=FILE keeps OGRE's own log, for finding out why something does not draw.
  const char* ogreLog = std::getenv("KERBSIDE_OGRE_LOG");
  logManager_->createLog(ogreLog && *ogreLog ? ogreLog : "ogre.log", true, false, !(ogreLog && *ogreLog));
  logManager_->getDefaultLog()->setLogDetail(ogreLog && *ogreLog ? Ogre::LL_NORMAL : Ogre::LL_LOW);
  try {
    root_ = new Ogre::Root("", "", "");
    root_->loadPlugin(KERB_OGRE_PLUGIN_DIR "/RenderSystem_GL3Plus");
    Ogre::RenderSystem* rs = root_->getRenderSystemByName("OpenGL 3+ Rendering Subsystem");
    if (!rs) {
      return Fail("OGRE's OpenGL 3+ render system did not load");
    }
    root_->setRenderSystem(rs);
    root_->initialise(false);
    Ogre::NameValuePairList params;
    // A child window of the platform's: resizing an external window kills GLX with BadWindow.
    params["parentWindowHandle"] = std::to_string(options.parentWindow);
    params["vsync"] = options.vsync ? "true" : "false";
    params["FSAA"] = std::to_string(options.antiAliasing);
    renderWindow_ = root_->createRenderWindow(options.title, options.width, options.height, false, &params);
    renderWindow_->setDeactivateOnFocusChange(false);

    auto& rgm = Ogre::ResourceGroupManager::getSingleton();
    // Our own versions of some of the shader library's files come first (see content/shaders).
    if (!options.shaderLibrary.empty() && std::filesystem::is_directory(options.shaderLibrary))
      rgm.addResourceLocation(options.shaderLibrary, "FileSystem", Ogre::RGN_INTERNAL);
    rgm.addResourceLocation(KERB_OGRE_MEDIA_DIR "/RTShaderLib/GLSL", "FileSystem", Ogre::RGN_INTERNAL);
    rgm.addResourceLocation(KERB_OGRE_MEDIA_DIR "/ShadowVolume", "FileSystem", Ogre::RGN_INTERNAL);
    rgm.initialiseAllResourceGroups();

    if (!Ogre::RTShader::ShaderGenerator::initialize()) {
      return Fail("OGRE's shader generator did not start");
    }
    shaders_ = Ogre::RTShader::ShaderGenerator::getSingletonPtr();
    // KERBSIDE_SHADER_DUMP=FOLDER keeps the generated shaders' sources there, to read what a
    // pixel costs (the folder must exist; written once per shader, as it is made).
    if (const char* dump = std::getenv("KERBSIDE_SHADER_DUMP"); dump && *dump && std::filesystem::is_directory(dump))
      shaders_->setShaderCachePath(std::string(dump) + "/");
    scene_ = CreateShadedScene();
    resolver_ = std::make_unique<ShaderResolver>(*shaders_);
    Ogre::MaterialManager::getSingleton().addListener(resolver_.get());
    Ogre::RTShader::RenderState* rsState =
        shaders_->getRenderState(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
    rsState->addTemplateSubRenderState(shaders_->createSubRenderState(Ogre::RTShader::PerPixelLighting::Type));

    defaultMaterial_ = Ogre::MaterialManager::getSingleton().create("kerb/default", kGroup);
    defaultMaterial_->getTechnique(0)->getPass(0)->setDiffuse(1, 1, 1, 1);
  } catch (const Ogre::Exception& e) {
    return Fail(fmt::format("the renderer did not start: {}", e.getDescription()));
  }
  return Ok();
}

void OgreSetup::StopShaders() {
  try {
    if (shaders_) {
      Ogre::MaterialManager::getSingleton().removeListener(resolver_.get());
      for (Ogre::SceneManager* sm : shadedScenes_) shaders_->removeSceneManager(sm);
      Ogre::RTShader::ShaderGenerator::destroy();
      shaders_ = nullptr;
    }
  } catch (const Ogre::Exception& e) {
    Log::Warning("Renderer: shader generator shutdown: {}", e.getDescription());
  }
}

OgreSetup::OgreSetup() = default;

OgreSetup::~OgreSetup() {
  StopShaders();
  defaultMaterial_.reset();
  delete root_;
  delete logManager_;
}

Ogre::SceneManager* OgreSetup::CreateShadedScene() {
  Ogre::SceneManager* sm = root_->createSceneManager();
  shaders_->addSceneManager(sm);
  shadedScenes_.push_back(sm);
  return sm;
}

void OgreSetup::DropMaterial(const Ogre::MaterialPtr& material) {
  if (!material) return;
  if (shaders_) shaders_->removeAllShaderBasedTechniques(material->getName(), material->getGroup());
  Ogre::MaterialManager::getSingleton().remove(material);
}

std::string OgreSetup::NewName(const char* kind) { return fmt::format("kerb/{}/{}", kind, ++counter_); }

}  // namespace kerb::render
