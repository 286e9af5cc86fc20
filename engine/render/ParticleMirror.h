// Private to engine/render: the world's particle systems as camera-facing squares, one billboard
// per live particle, with the material's picture or a soft round dot.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include <Ogre.h>

namespace kerb {
class GraphicsWorld;
class Material;
class ParticleSystem;
class Texture;
}  // namespace kerb

namespace kerb::render {

class OgreSetup;
class TextureCache;

class ParticleMirror {
 public:
  ParticleMirror(OgreSetup& ogre, TextureCache& textures) : ogre_(ogre), textures_(textures) {}

  void Sync(GraphicsWorld& graphics);
  // Drops the materials of pictures that are gone.
  void Purge();
  // Particle materials held, for tests.
  size_t materialCount() const { return materials_.size(); }

 private:
  struct Billboards {
    Ogre::SceneNode* node = nullptr;
    Ogre::BillboardSet* set = nullptr;
    bool seen = false;
  };

  Ogre::MaterialPtr DefaultMaterial();
  Ogre::MaterialPtr MaterialFor(const std::shared_ptr<Material>& m);

  OgreSetup& ogre_;
  TextureCache& textures_;
  std::unordered_map<ParticleSystem*, Billboards> particles_;
  Ogre::MaterialPtr default_;
  std::shared_ptr<Texture> dot_;
  struct MaterialEntry {
    Ogre::MaterialPtr material;
    std::weak_ptr<Texture> source;
  };
  // By picture (Texture::id(), never an address) and blending.
  std::unordered_map<std::string, MaterialEntry> materials_;
};

}  // namespace kerb::render
