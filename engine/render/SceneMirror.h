// Private to engine/render: the world's mesh renderers and lights mirrored into OGRE nodes each
// frame (entities at their objects' poses, materials per sub-mesh, lights by type), with the
// scene's ambient light and fog.
#pragma once

#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <Ogre.h>

#include "engine/render/MaterialSlots.h"
#include "engine/render/RendererRecords.h"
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
    // Whose record this is (a free one has none): the renderer's slot is checked against both.
    MeshRenderer* renderer = nullptr;
    uint64_t serial = 0;
    // Made when the renderer is first drawn on its own: what a batch draws needs none.
    Ogre::SceneNode* node = nullptr;
    Ogre::Entity* entity = nullptr;
    std::weak_ptr<Mesh> mesh;
    unsigned meshVersion = 0;
    // The transform's world version the node was last placed at (placed: since last shown alone).
    unsigned worldVersion = 0;
    bool posed = false;
    // Hung under the scene's root: OGRE walks every node there for each camera and shadow map,
    // so what is hidden or drawn by a batch is taken out of the tree.
    bool inScene = false;
    unsigned stamp = 0;
    // The look the entity was last given (materials, shadow flag, layer): set again only when
    // one of them differs.
    bool lookSet = false;
    bool castShadows = false;
    int layer = 0;
    MaterialSlots materials;
  };
  struct LightNode {
    Ogre::SceneNode* node = nullptr;
    Ogre::Light* light = nullptr;
    bool seen = false;
  };

  // Whether `r` still shows the look last given to its entity.
  static bool SameLook(const Object& e, const MeshRenderer& r);
  void ApplyLook(Object& e, MeshRenderer& r, const Mesh& mesh);
  void PlaceInScene(Object& e, bool in);
  void Drop(Object& e);

  OgreSetup& ogre_;
  MeshCache& meshes_;
  MaterialCache& materials_;
  // By slot (MeshRenderer::drawSlots.mirror): the frame's walk finds each record without a search.
  RendererRecords<Object> objects_{&MeshRenderer::DrawSlots::mirror};
  std::unordered_map<kerb::Light*, LightNode> lights_;
  unsigned stamp_ = 0;
  StaticBatcher* batcher_ = nullptr;
  SceneLights present_;
};

}  // namespace kerb::render
