// Mesh renderers, lights, ambient light and fog mirrored into the OGRE scene (see SceneMirror.h).
#include "engine/render/SceneMirror.h"

#include <algorithm>

#include "engine/core/Core.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/graphics/RenderSettings.h"
#include "engine/render/CasterReach.h"
#include "engine/render/MaterialCache.h"
#include "engine/render/MeshCache.h"
#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"
#include "engine/render/StaticBatcher.h"

namespace kerb::render {

namespace {


}  // namespace

void SceneMirror::SyncSettings(GraphicsWorld& gw) {
  Ogre::SceneManager* scene = &ogre_.scene();
  const RenderSettings& rs = gw.renderSettings();
  Color a = rs.ambientLight * rs.ambientIntensity;
  scene->setAmbientLight(Ogre::ColourValue(a.r, a.g, a.b));
  if (rs.fog) {
    Ogre::FogMode mode = rs.fogMode == FogMode::Linear        ? Ogre::FOG_LINEAR
                         : rs.fogMode == FogMode::Exponential ? Ogre::FOG_EXP
                                                              : Ogre::FOG_EXP2;
    scene->setFog(mode, ToOgre(rs.fogColor), rs.fogDensity, rs.fogStart, rs.fogEnd);
  } else {
    scene->setFog(Ogre::FOG_NONE);
  }
}

bool SceneMirror::SameLook(const Object& e, const MeshRenderer& r) {
  return e.lookSet && e.castShadows == r.castShadows && e.layer == r.gameObject().layer() &&
         e.materials.Same(r.sharedMaterials());
}

void SceneMirror::ApplyLook(Object& e, MeshRenderer& r, const Mesh& mesh) {
  e.entity->setCastShadows(r.castShadows);
  e.entity->setVisibilityFlags(1u << (r.gameObject().layer() & 31));
  const auto& mats = r.sharedMaterials();
  const bool painted = mesh.colors.size() == mesh.vertices.size() && !mesh.colors.empty();
  for (unsigned i = 0; i < e.entity->getNumSubEntities(); ++i) {
    Ogre::MaterialPtr om = materials_.MaterialFor(SubMeshMaterial(mats, i), painted);
    Ogre::SubEntity* se = e.entity->getSubEntity(i);
    if (se->getMaterial() != om) se->setMaterial(om);
  }
  e.castShadows = r.castShadows;
  e.layer = r.gameObject().layer();
  e.materials.Take(mats);
  e.lookSet = true;
}

void SceneMirror::PlaceInScene(Object& e, bool in) {
  if (e.inScene == in || !e.node) return;
  Ogre::SceneNode* root = ogre_.scene().getRootSceneNode();
  if (in) root->addChild(e.node);
  else root->removeChild(e.node);
  e.inScene = in;
}

void SceneMirror::Drop(Object& e) {
  Ogre::SceneManager* scene = &ogre_.scene();
  if (e.entity) scene->destroyEntity(e.entity);
  if (e.node) scene->destroySceneNode(e.node);
  objects_.Free(e);
}

void SceneMirror::SyncObjects(GraphicsWorld& gw) {
  Ogre::SceneManager* scene = &ogre_.scene();
  ++stamp_;
  size_t seen = 0;
  if (batcher_) batcher_->BeginFrame();
  const std::vector<MeshRenderer*>& all = gw.renderers();
  // The walk waits on memory (each renderer, its object, its records lie apart): what a
  // renderer's turn reads is asked for a few turns ahead, in the order the pointers to it come in.
  constexpr size_t kAhead = 4;
  for (size_t i = 0; i < all.size(); ++i) {
    if (i + 3 * kAhead < all.size()) PrefetchWhole(all[i + 3 * kAhead]);
    if (i + 2 * kAhead < all.size()) {
      const MeshRenderer* next = all[i + 2 * kAhead];
      PrefetchWhole(&next->gameObject());
      __builtin_prefetch(next->sharedMaterials().data());
      if (const Object* record = objects_.InSlotOf(*next)) PrefetchWhole(record);
      if (batcher_) batcher_->PrefetchRecord(*next);
    }
    if (batcher_ && i + kAhead < all.size()) batcher_->PrefetchMaterials(*all[i + kAhead]);
    MeshRenderer* r = all[i];
    Object& e = objects_.Of(*r);
    e.stamp = stamp_;
    ++seen;
    const std::shared_ptr<Mesh>& mesh = r->drawnMesh();
    bool shown = r->isActiveAndEnabled() && mesh && !r->gameObject().destroying();
    // Batching hook: a batch draws it, its own object stays out of the scene.
    if (batcher_ && batcher_->Take(*r, shown)) {
      PlaceInScene(e, false);
      e.posed = false;
      continue;
    }
    // A mesh OGRE cannot draw (no triangles, invalid) is tried once per version, not each frame.
    if (shown && (!SameOwner(e.mesh, mesh) || e.meshVersion != mesh->version())) {
      if (e.entity) {
        scene->destroyEntity(e.entity);
        e.entity = nullptr;
      }
      Ogre::MeshPtr om = meshes_.MeshFor(mesh);
      e.mesh = mesh;
      e.meshVersion = mesh->version();
      e.lookSet = false;
      if (om) {
        if (!e.node) e.node = scene->createSceneNode();
        e.entity = scene->createEntity(om);
        e.node->attachObject(e.entity);
      }
    }
    if (!shown || !e.entity) {
      PlaceInScene(e, false);
      e.posed = false;
      continue;
    }
    PlaceInScene(e, true);
    // Placing a node makes OGRE work out its world pose and bounds again: only what moved. The
    // look is set again only when it changed; the shadow reach follows the bounds and the flag.
    bool reachStale = false;
    const Transform& t = r->transform();
    if (!e.posed || e.worldVersion != t.worldVersion()) {
      e.node->setPosition(ToOgre(t.position()));
      e.node->setOrientation(ToOgre(t.rotation()));
      Vec3 s = t.lossyScale();
      e.node->setScale(s.x, s.y, s.z);
      e.posed = true;
      e.worldVersion = t.worldVersion();
      reachStale = true;
    }
    if (!SameLook(e, *r)) {
      ApplyLook(e, *r, *mesh);
      reachStale = true;
    }
    if (reachStale) {
      Ogre::MovableObject::Listener* reach = &LampChoice::Shared();
      if (r->castShadows) {
        Vec3 half = r->bounds().extents;
        if (CasterReach* tier = CasterReach::Of(CasterReach::TierFor(2 * std::max({half.x, half.y, half.z}))))
          reach = tier;
      }
      if (e.entity->getListener() != reach) e.entity->setListener(reach);
    }
  }
  // Every record was seen unless renderers went: only then is there anything to drop.
  if (seen != objects_.live()) {
    for (Object& e : objects_)
      if (e.renderer && e.stamp != stamp_) Drop(e);
  }
  if (batcher_) batcher_->EndFrame();  // batching hook
}

bool SceneMirror::SyncLights(GraphicsWorld& gw) {
  Ogre::SceneManager* scene = &ogre_.scene();
  for (auto& [l, e] : lights_) e.seen = false;
  bool sunShadows = false;
  present_ = SceneLights{};
  for (kerb::Light* l : gw.lights()) {
    // Switched off or on, a light keeps its slot: a blinking one would otherwise have every
    // shader made again at each blink.
    ++(l->type == LightType::Directional ? present_.directional
       : l->type == LightType::Point     ? present_.point
                                         : present_.spot);
    LightNode& e = lights_[l];
    e.seen = true;
    if (!e.node) {
      e.node = scene->getRootSceneNode()->createChildSceneNode();
      e.light = scene->createLight();
      e.node->attachObject(e.light);
    }
    // Levels without per-pixel lights ("Fastest", "Fast") keep the sun alone: lamps, headlights
    // and alarm lights_ still glow through their lenses and flares, at a fraction of the cost.
    bool on = l->isActiveAndEnabled() && (l->type == LightType::Directional || gw.quality().current().pixelLightCount > 0);
    e.light->setVisible(on);
    if (!on) continue;
    e.node->setPosition(ToOgre(l->transform().position()));
    e.node->setOrientation(ToOgre(l->transform().rotation()));
    Color c = l->color * l->intensity;
    e.light->setDiffuseColour(c.r, c.g, c.b);
    e.light->setSpecularColour(c.r * 0.3f, c.g * 0.3f, c.b * 0.3f);
    switch (l->type) {
      case LightType::Directional:
        e.light->setType(Ogre::Light::LT_DIRECTIONAL);
        // One shadowed sun: the maps are made for the first one only.
        e.light->setCastShadows(l->shadows != LightShadows::None && !sunShadows);
        sunShadows = sunShadows || l->shadows != LightShadows::None;
        break;
      case LightType::Point:
      case LightType::Spot: {
        e.light->setType(l->type == LightType::Point ? Ogre::Light::LT_POINT : Ogre::Light::LT_SPOTLIGHT);
        float range = std::max(0.01f, l->range);
        e.light->setAttenuation(range, 1.0f, 4.5f / range, 75.0f / (range * range));
        if (l->type == LightType::Spot)
          e.light->setSpotlightRange(Ogre::Degree(l->spotAngle * 0.7f), Ogre::Degree(l->spotAngle));
        e.light->setCastShadows(false);
        break;
      }
    }
  }
  for (auto it = lights_.begin(); it != lights_.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    scene->destroyLight(it->second.light);
    scene->destroySceneNode(it->second.node);
    it = lights_.erase(it);
  }
  return sunShadows;
}

int SceneMirror::objectCount() const {
  int n = 0;
  // As the last camera left them: an object beyond its shadow reach counts as not drawn.
  for (const Object& e : objects_) n += e.entity && e.inScene && e.entity->isVisible();
  return n;
}

std::unordered_set<const Ogre::Mesh*> SceneMirror::MeshesInUse() const {
  std::unordered_set<const Ogre::Mesh*> used;
  for (const Object& o : objects_)
    if (o.entity) used.insert(o.entity->getMesh().get());
  return used;
}

}  // namespace kerb::render
