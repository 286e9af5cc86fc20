// Private to engine/render: the world's textures as OGRE textures, uploaded again when their
// pixels change; named placeholders read from content/textures on first use.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include <Ogre.h>

#include "engine/graphics/Texture.h"

namespace kerb {
class World;
}

namespace kerb::render {

class OgreSetup;

class TextureCache {
 public:
  TextureCache(OgreSetup& ogre, const World& world) : ogre_(ogre), world_(world) {}

  // A texture with pixels: the given one, or the picture a named placeholder stands for.
  std::shared_ptr<Texture> Resolve(const std::shared_ptr<Texture>& t);
  // `mipmapped`: with a chain of smaller pictures, for surfaces seen from afar.
  Ogre::TexturePtr TextureFor(const std::shared_ptr<Texture>& t, bool mipmapped = false);

 private:
  struct Entry {
    Ogre::TexturePtr texture;
    unsigned version = ~0u;
    std::weak_ptr<Texture> source;
  };

  OgreSetup& ogre_;
  const World& world_;
  std::unordered_map<Texture*, Entry> textures_;
  std::unordered_map<Texture*, Entry> mipmapped_;
  // Pictures of named textures read from content/textures (null: tried and missing).
  std::unordered_map<std::string, std::shared_ptr<Texture>> fileTextures_;
};

}  // namespace kerb::render
