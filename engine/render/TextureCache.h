// Private to engine/render: the world's textures as OGRE textures, uploaded again when their
// pixels change; named placeholders read from content/textures on first use.
#pragma once

#include <cstdint>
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
  // Drops the OGRE textures of engine textures that are gone.
  void Purge();
  // OGRE textures held, for tests.
  size_t size() const { return textures_.size() + mipmapped_.size(); }

 private:
  struct Entry {
    Ogre::TexturePtr texture;
    unsigned version = ~0u;
    std::weak_ptr<Texture> source;
  };

  OgreSetup& ogre_;
  const World& world_;
  // By Texture::id(), never by address: a new texture at a freed one's address is another picture.
  std::unordered_map<uint64_t, Entry> textures_;
  std::unordered_map<uint64_t, Entry> mipmapped_;
  // Pictures of named textures read from content/textures (null: tried and missing).
  std::unordered_map<std::string, std::shared_ptr<Texture>> fileTextures_;
};

}  // namespace kerb::render
