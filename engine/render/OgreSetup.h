// Private to engine/render: OGRE started on a window someone else owns (its X11 handle): the
// root, the GL3+ render system, the render window, the world's scene manager, the shader
// generator with per-pixel lighting, and the fallback material. Tears them down in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Ogre.h>
#include <OgreRTShaderSystem.h>

#include "engine/base/Result.h"

namespace kerb::render {

class ShaderResolver;

struct OgreSetupOptions {
  std::string title = "Kerbside";
  unsigned long parentWindow = 0;  // the X11 window OGRE draws into as a child
  int width = 0, height = 0;
  bool vsync = true;
  int antiAliasing = 0;
  // A folder whose files stand in for the shader generator's library files of the same name;
  // none there, or no folder: the library's own.
  std::string shaderLibrary;
};

class OgreSetup {
 public:
  OgreSetup();
  ~OgreSetup();
  OgreSetup(const OgreSetup&) = delete;
  OgreSetup& operator=(const OgreSetup&) = delete;

  // Fails when OGRE or its GL render system does not start.
  Result<void> Open(const OgreSetupOptions& options);
  // Stops the shader generator; before the drawn resources are dropped, and before Root goes.
  void StopShaders();

  Ogre::Root& root() { return *root_; }
  Ogre::RenderWindow& window() { return *renderWindow_; }
  Ogre::SceneManager& scene() { return *scene_; }
  Ogre::RTShader::ShaderGenerator& shaders() { return *shaders_; }
  const Ogre::MaterialPtr& defaultMaterial() const { return defaultMaterial_; }
  // Another scene manager drawn through the shader generator (the interface's).
  Ogre::SceneManager* CreateShadedScene();
  // Forgets a material of ours: its generated shaders and its name (users still holding it keep
  // the object until they let go).
  void DropMaterial(const Ogre::MaterialPtr& material);
  // A fresh resource name of the given kind ("kerb/mesh/12").
  std::string NewName(const char* kind);

 private:
  Ogre::LogManager* logManager_ = nullptr;
  Ogre::Root* root_ = nullptr;
  Ogre::RenderWindow* renderWindow_ = nullptr;
  Ogre::SceneManager* scene_ = nullptr;
  std::vector<Ogre::SceneManager*> shadedScenes_;  // the world's and the others, for the generator
  Ogre::RTShader::ShaderGenerator* shaders_ = nullptr;
  std::unique_ptr<ShaderResolver> resolver_;
  Ogre::MaterialPtr defaultMaterial_;
  unsigned counter_ = 0;
};

}  // namespace kerb::render
