// Private to engine/render: the world's materials as OGRE materials. Materials that look the same
// share one OGRE material (and so one generated shader); one edited again and again gets its own.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include <Ogre.h>

#include "engine/graphics/Material.h"

namespace kerb::render {

class OgreSetup;
class TextureCache;

class MaterialCache {
 public:
  MaterialCache(OgreSetup& ogre, TextureCache& textures) : ogre_(ogre), textures_(textures) {}

  // `vertexColors`: for meshes painted per vertex, whose colours replace the material's.
  Ogre::MaterialPtr MaterialFor(const std::shared_ptr<Material>& m, bool vertexColors = false);
  // Drops the entries of engine materials that are gone, and then the shared looks no material
  // uses any more (a look's textures live as long as a material showing them).
  void Purge();
  // Shared looks held, for tests.
  size_t lookCount() const { return looks_.size(); }

 private:
  struct Entry {
    Ogre::MaterialPtr material;
    unsigned version = ~0u;
    std::weak_ptr<Material> source;
    std::string shape;  // shader kind and texture: a change rebuilds the generated shaders
    bool shared = false;
    int changes = 0;
  };

  void FillMaterial(Ogre::MaterialPtr& mat, const std::shared_ptr<Material>& m, bool vertexColors,
                    std::string& shapeInOut);

  OgreSetup& ogre_;
  TextureCache& textures_;
  std::unordered_map<Material*, Entry> materials_;
  std::unordered_map<Material*, Entry> vertexColorMaterials_;
  // Keyed by everything the look shows, textures by Texture::id() (never by address: a new
  // texture at a freed one's address is another picture).
  std::unordered_map<std::string, Ogre::MaterialPtr> looks_;
  // Material::Destroyed() at the last sweep: until it moves, no entry's material can have gone.
  uint64_t sweptAtDestroyed_ = ~uint64_t{0};
};

}  // namespace kerb::render
