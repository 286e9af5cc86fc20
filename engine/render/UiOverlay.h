// Private to engine/render: the interface drawn last over the whole window, in a scene of its own
// (no camera's layers or fog reach it), from the triangles UiPainter makes of the widget tree.
#pragma once

#include <cstdint>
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
  // Drops the materials of pictures that are gone.
  void Purge();
  // Interface materials held, for tests.
  size_t materialCount() const { return materials_.size() + repeatMaterials_.size(); }

 private:
  // One drawn object per interface batch, each one render priority above the last: batches
  // all lie at the same depth, and the queue's depth sort would otherwise put them in any
  // order (labels under their own button panels).
  Ogre::ManualObject* Part(size_t index);
  Ogre::MaterialPtr MaterialFor(const std::shared_ptr<Texture>& t, bool repeat);

  struct Entry {
    Ogre::MaterialPtr material;
    std::weak_ptr<Texture> source;  // empty for untextured batches (key 0), which stay
  };

  // What a part was last filled with: a part whose batch comes out the same on the next frame
  // is left as it is (most of the interface stands still while a clock or a figure changes).
  struct Shown {
    uint64_t texture = 0;  // Texture::id(), 0 for none
    bool repeat = false;
    Ogre::Material* material = nullptr;
    std::vector<UiVertex> vertices;
  };
  static bool SameBatch(const Shown& shown, const UiBatch& b, const Ogre::Material* material);

  OgreSetup& ogre_;
  TextureCache& textures_;
  Ogre::SceneManager* scene_ = nullptr;
  Ogre::Camera* camera_ = nullptr;
  Ogre::Viewport* viewport_ = nullptr;
  std::vector<Ogre::ManualObject*> parts_;
  std::vector<Shown> shown_;  // by part; a cleared part has none
  unsigned shownWidth_ = 0, shownHeight_ = 0;
  UiPainter painter_;
  // By Texture::id(), never by address: a new texture at a freed one's address is another picture.
  std::unordered_map<uint64_t, Entry> materials_;
  std::unordered_map<uint64_t, Entry> repeatMaterials_;
};

}  // namespace kerb::render
