// Private to engine/render: every enabled camera of the world drawn into its own viewport, lowest
// depth first, with its rectangle, projection, clip planes, culling mask and clear flags.
#pragma once

#include <vector>

#include <Ogre.h>

namespace kerb {
class Camera;
class GraphicsWorld;
}  // namespace kerb

namespace kerb::render {

class OgreSetup;
class SkyDome;

class CameraViews {
 public:
  CameraViews(OgreSetup& ogre, SkyDome& sky) : ogre_(ogre), sky_(sky) {}

  // The world's cameras drawn into `target`: the window (`targetId` kWindow), or a picture a pass
  // reads, a new id for each picture made (the viewports go with the picture they were on).
  static constexpr unsigned kWindow = 0;
  void Sync(GraphicsWorld& graphics, Ogre::RenderTarget& target, unsigned targetId);

 private:
  struct View {
    kerb::Camera* source = nullptr;
    Ogre::Camera* camera = nullptr;
    Ogre::SceneNode* node = nullptr;
    Ogre::Viewport* viewport = nullptr;
  };

  OgreSetup& ogre_;
  SkyDome& sky_;
  std::vector<View> views_;
  Ogre::RenderTarget* target_ = nullptr;
  unsigned targetId_ = ~0u;
};

}  // namespace kerb::render
