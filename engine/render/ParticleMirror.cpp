// Particle systems mirrored into OGRE billboard sets (see ParticleMirror.h).
#include "engine/render/ParticleMirror.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/graphics/Texture.h"
#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"
#include "engine/render/TextureCache.h"

namespace kerb::render {

// Mirrors each particle system as a scene node carrying one billboard set, refilled from the live
// particles on each Sync while the system is shown. MaterialFor supplies the set's material,
// shared by picture and blending, and falls back to the round dot built here once. Tint and
// particle colour travel in the billboards, so systems with different tints can share a material.
// Sync destroys the sets of systems no longer listed, while Purge drops materials whose picture
// has expired.
Ogre::MaterialPtr ParticleMirror::DefaultMaterial() {
  if (default_) return default_;
  // A soft round dot: smoke, sparks and dust all start from it.
  constexpr int kSize = 64;
  auto dot = Texture::Create(kSize, kSize, "ParticleDot");
  std::vector<uint8_t> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      // Pixel centres map into -1..1 on both axes: column 0 gives about -0.984 and column 63 about
      // 0.984.
      float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
      float r = std::sqrt(dx * dx + dy * dy);
      float a = std::clamp(1.0f - r, 0.0f, 1.0f);
      uint8_t* p = &rgba[(y * kSize + x) * 4];
      p[0] = p[1] = p[2] = 255;
      // Squaring softens the fade: halfway out, a is 0.5 and the stored alpha is 64. Corners lie
      // beyond radius 1 and are clamped to 0.
      p[3] = static_cast<uint8_t>(std::lround(a * a * 255));
    }
  dot->SetPixels(kSize, kSize, rgba.data(), rgba.size());
  // This owning reference keeps the dot alive; the material entries hold their pictures only
  // weakly.
  dot_ = dot;
  default_ = Ogre::MaterialManager::getSingleton().create("kerb/particle-dot", kGroup);
  return default_;
}

Ogre::MaterialPtr ParticleMirror::MaterialFor(const std::shared_ptr<Material>& m) {
  std::shared_ptr<Texture> tex = m ? textures_.Resolve(m->mainTexture()) : nullptr;
  if (!tex) {
    DefaultMaterial();
    tex = dot_;
  }
  // Leaving off the first letter matches both "Additive" and "additive".
  bool additive = m && m->shader().find("dditive") != std::string::npos;
  // Picture 12 gives "12|true" when additive and "12|false" when not, so each blending has its own
  // material.
  std::string key = fmt::format("{}|{}", tex->id(), additive);
  MaterialEntry& e = materials_[key];
  Ogre::TexturePtr otex = textures_.TextureFor(tex);
  if (e.material) {
    // The picture may have been uploaded again at a new size, as another OGRE texture.
    Ogre::Pass* pass = e.material->getTechnique(0)->getPass(0);
    if (otex && pass->getNumTextureUnitStates() > 0 && pass->getTextureUnitState(0)->_getTexturePtr() != otex)
      pass->getTextureUnitState(0)->setTexture(otex);
    return e.material;
  }
  e.source = tex;
  Ogre::MaterialPtr& mat = e.material;
  // Particles take their colour from each particle (the vertex colour), lit by nothing.
  mat = Ogre::MaterialManager::getSingleton().create(ogre_.NewName("particles"), kGroup);
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  // Without depth writes, a particle drawn early does not cut out those drawn behind it later.
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  // The picture is added to what is behind it, weighted by its alpha, so overlaps brighten.
  if (additive) pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE);
  else pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
  pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
  if (otex) {
    Ogre::TextureUnitState* tu = pass->createTextureUnitState();
    tu->setTexture(otex);
    // Clamping stops filtering at the border from blending in the opposite edge.
    tu->setTextureAddressingMode(Ogre::TAM_CLAMP);
    tu->setTextureFiltering(Ogre::TFO_BILINEAR);
  }
  return mat;
}

void ParticleMirror::Purge() {
  for (auto it = materials_.begin(); it != materials_.end();) {
    if (it->second.source.expired()) {
      ogre_.DropMaterial(it->second.material);
      it = materials_.erase(it);
    } else {
      ++it;
    }
  }
}

void ParticleMirror::Sync(GraphicsWorld& gw) {
  Ogre::SceneManager* scene = &ogre_.scene();
  // Start of a mark and sweep: whatever is still unmarked after the walk is destroyed at the end.
  for (auto& [p, e] : particles_) e.seen = false;
  for (ParticleSystem* ps : gw.particleSystems()) {
    Billboards& e = particles_[ps];
    e.seen = true;
    if (!e.node) {
      e.node = scene->getRootSceneNode()->createChildSceneNode();
      e.set = scene->createBillboardSet(64);
      // The pool starts at 64 billboards and grows, so larger systems are not cut short.
      e.set->setAutoextend(true);
      // The set is culled as a whole, which relies on the bounds updated after each refill.
      e.set->setCullIndividually(false);
      e.set->setCastShadows(false);
      // One group after the main queue, so particles blend over what that queue has drawn.
      e.set->setRenderQueueGroup(Ogre::RENDER_QUEUE_MAIN + 1);
      e.node->attachObject(e.set);
    }
    bool shown = ps->isActiveAndEnabled() && ps->particleCount() > 0;
    e.node->setVisible(shown);
    // A hidden system is already marked seen, so it keeps its node and set for when it shows
    // again.
    if (!shown) continue;
    const Transform& t = ps->transform();
    // Local particles are placed relative to the system, so the node carries its transform.
    // Otherwise the node is reset to identity, which also clears a transform left from an earlier
    // local setting.
    if (ps->simulationSpace == ParticleSpace::Local) {
      e.node->setPosition(ToOgre(t.position()));
      e.node->setOrientation(ToOgre(t.rotation()));
      Vec3 sc = t.lossyScale();
      e.node->setScale(sc.x, sc.y, sc.z);
    } else {
      e.node->setPosition(Ogre::Vector3::ZERO);
      e.node->setOrientation(Ogre::Quaternion::IDENTITY);
      e.node->setScale(1, 1, 1);
    }
    // One bit per layer: layer 5 gives 32. The mask keeps the shift within 0 to 31.
    e.set->setVisibilityFlags(1u << (ps->gameObject().layer() & 31));
    Ogre::MaterialPtr mat = MaterialFor(ps->material);
    if (e.set->getMaterial() != mat) e.set->setMaterial(mat);
    Color tint = Color::White();
    if (ps->material) {
      tint = ps->material->HasColor(Material::kTintColor) ? ps->material->GetColor(Material::kTintColor)
                                                          : ps->material->color();
    }
    e.set->clear();
    for (const Particle& p : ps->particles()) {
      Ogre::Billboard* b = e.set->createBillboard(ToOgre(p.position));
      b->setColour(Ogre::ColourValue(p.color.r * tint.r, p.color.g * tint.g, p.color.b * tint.b, p.color.a * tint.a));
      // A negative size becomes zero rather than a turned-over square.
      float size = std::max(0.0f, p.size);
      b->setDimensions(size, size);
    }
    e.set->_updateBounds();
  }
  // Entries are keyed by address, so one left behind could be taken for a new system made at the
  // same place.
  for (auto it = particles_.begin(); it != particles_.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    scene->destroyBillboardSet(it->second.set);
    scene->destroySceneNode(it->second.node);
    it = particles_.erase(it);
  }
}

}  // namespace kerb::render
