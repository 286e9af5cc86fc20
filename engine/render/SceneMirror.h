// Private to engine/render: the world's mesh renderers and lights mirrored into OGRE nodes each
// frame (entities at their objects' poses, materials per sub-mesh, lights by type), with the
// scene's ambient light and fog.
#pragma once

#include <unordered_map>
#include <unordered_set>

#include <Ogre.h>

#include "engine/render/ShaderLights.h"

namespace kerb {
class GraphicsWorld;
class Light;
class Mesh;
class MeshRenderer;
class StaticBatcher;
}  // namespace kerb

namespace kerb::render {

class MaterialCache;
class MeshCache;
class OgreSetup;

class SceneMirror {
 public:
  SceneMirror(OgreSetup& ogre, MeshCache& meshes, MaterialCache& materials)
      : ogre_(ogre), meshes_(meshes), materials_(materials) {}

  // Batching hook: renderers the batcher takes are drawn by its batches, their own objects hidden.
  void SetBatcher(StaticBatcher* batcher) { batcher_ = batcher; }

  void SyncSettings(GraphicsWorld& graphics);
  void SyncObjects(GraphicsWorld& graphics);
  // True when a shining sun asks for shadows.
  bool SyncLights(GraphicsWorld& graphics);
  // The scene's lights by kind, shown or not (switched off, on an inactive object, or left out
  // by the quality level), as SyncLights last counted them.
  const SceneLights& sceneLights() const { return present_; }

  // Visible drawn objects.
  int objectCount() const;
  // The OGRE meshes entities still draw (not to be dropped with their engine meshes).
  std::unordered_set<const Ogre::Mesh*> MeshesInUse() const;

 private:
  struct Object {
    Ogre::SceneNode* node = nullptr;
    Ogre::Entity* entity = nullptr;
    Mesh* mesh = nullptr;
    unsigned meshVersion = 0;
    // The transform's world version the node was last placed at (placed: since last shown alone).
    unsigned worldVersion = 0;
    bool posed = false;
    bool seen = false;
  };
  struct LightNode {
    Ogre::SceneNode* node = nullptr;
    Ogre::Light* light = nullptr;
    bool seen = false;
  };

  OgreSetup& ogre_;
  MeshCache& meshes_;
  MaterialCache& materials_;
  std::unordered_map<MeshRenderer*, Object> objects_;
  std::unordered_map<kerb::Light*, LightNode> lights_;
  StaticBatcher* batcher_ = nullptr;
  SceneLights present_;
};

}  // namespace kerb::render
