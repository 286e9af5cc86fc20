// Private to engine/render: the interface drawn last over the whole window, in a scene of its own
// (no camera's layers or fog reach it), from the triangles UiPainter makes of the widget tree.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include <Ogre.h>

#include "engine/render/UiPainter.h"

namespace kerb {
class Texture;
class World;
}  // namespace kerb

namespace kerb::render {

class OgreSetup;
class TextureCache;

class UiOverlay {
 public:
  UiOverlay(OgreSetup& ogre, TextureCache& textures);

  void Sync(World& world);

 private:
  // One drawn object per interface batch, each one render priority above the last: batches
  // all lie at the same depth, and the queue's depth sort would otherwise put them in any
  // order (labels under their own button panels).
  Ogre::ManualObject* Part(size_t index);
  Ogre::MaterialPtr MaterialFor(const std::shared_ptr<Texture>& t, bool repeat);

  OgreSetup& ogre_;
  TextureCache& textures_;
  Ogre::SceneManager* scene_ = nullptr;
  Ogre::Camera* camera_ = nullptr;
  Ogre::Viewport* viewport_ = nullptr;
  std::vector<Ogre::ManualObject*> parts_;
  UiPainter painter_;
  std::unordered_map<Texture*, Ogre::MaterialPtr> materials_;
  std::unordered_map<Texture*, Ogre::MaterialPtr> repeatMaterials_;
};

}  // namespace kerb::render
