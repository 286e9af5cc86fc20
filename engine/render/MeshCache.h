// Private to engine/render: the world's meshes as OGRE meshes (one section per sub-mesh, triangles
// turned for OGRE's axes), rebuilt when a mesh's version changes.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <Ogre.h>

#include "engine/geometry/Mesh.h"

namespace kerb::render {

class OgreSetup;

class MeshCache {
 public:
  explicit MeshCache(OgreSetup& ogre) : ogre_(ogre) {}

  // Null for an empty or invalid mesh.
  Ogre::MeshPtr MeshFor(const std::shared_ptr<Mesh>& m);
  // Drops the OGRE meshes of engine meshes that are gone, unless an entity in `used` still
  // draws one.
  void Purge(const std::unordered_set<const Ogre::Mesh*>& used);
  // The same, asking for the meshes in use only when an entry's engine mesh is gone (most frames
  // none is, and gathering them visits every drawn object).
  template <class InUse>
  void PurgeWhenGone(InUse&& inUse) {
    for (const auto& [m, e] : meshes_)
      if (e.source.expired()) return Purge(inUse());
  }

 private:
  struct Entry {
    Ogre::MeshPtr mesh;
    unsigned version = 0;
    std::weak_ptr<Mesh> source;
  };

  OgreSetup& ogre_;
  std::unordered_map<Mesh*, Entry> meshes_;
};

}  // namespace kerb::render
