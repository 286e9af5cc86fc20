// The interface pass: painted widget batches as OGRE objects over the window (see UiOverlay.h).
#include "engine/render/UiOverlay.h"

#include <algorithm>
#include <cstring>

#include "engine/core/Core.h"
#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"
#include "engine/render/TextureCache.h"

namespace kerb::render {

// Draws the painted widget batches over the window, one manual object per batch, in a scene and
// viewport of its own. Each Sync paints the widget tree, then takes a part by the batch's place in
// the list and a material by its texture and repeat flag. It refills the part only when the batch
// differs from the record in `shown_`, so that list has to match what the parts really hold. Parts
// are kept and reused from frame to frame, while materials stay cached until Purge finds their
// picture gone.
UiOverlay::UiOverlay(OgreSetup& ogre, TextureCache& textures) : ogre_(ogre), textures_(textures) {
  painter_.resolveTexture = [this](const std::shared_ptr<Texture>& t) { return textures_.Resolve(t); };
  scene_ = ogre_.CreateShadedScene();
  camera_ = scene_->createCamera("kerb/ui-camera");
  scene_->getRootSceneNode()->attachObject(camera_);
  viewport_ = ogre_.window().addViewport(camera_, 1000);
  viewport_->setMaterialScheme(Ogre::RTShader::ShaderGenerator::DEFAULT_SCHEME_NAME);
  // The viewport covers the whole window, so clearing it would wipe out the picture already drawn
  // beneath.
  viewport_->setClearEveryFrame(false);
  viewport_->setOverlaysEnabled(false);
  viewport_->setSkiesEnabled(false);
  viewport_->setShadowsEnabled(false);
}

Ogre::MaterialPtr UiOverlay::MaterialFor(const std::shared_ptr<Texture>& t, bool repeat) {
  // Wrapping or clamping is set in the material's texture unit, so one picture used both ways
  // needs two materials, hence two maps.
  Entry& e = (repeat ? repeatMaterials_ : materials_)[t ? t->id() : 0];
  Ogre::TexturePtr tex = textures_.TextureFor(t);
  if (e.material) {
    // The picture may have been uploaded again at a new size, as another OGRE texture.
    Ogre::Pass* pass = e.material->getTechnique(0)->getPass(0);
    if (tex && pass->getNumTextureUnitStates() > 0 && pass->getTextureUnitState(0)->_getTexturePtr() != tex)
      pass->getTextureUnitState(0)->setTexture(tex);
    return e.material;
  }
  e.source = t;
  Ogre::MaterialPtr& mat = e.material;
  mat = Ogre::MaterialManager::getSingleton().create(ogre_.NewName("ui"), kGroup);
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  // All vertices lie at z = 0, so a depth test could not order the batches; the parts' priorities
  // do.
  pass->setDepthCheckEnabled(false);
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
  pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
  // Never fogged, whatever the interface scene's fog says (see Sync).
  pass->setFog(true, Ogre::FOG_NONE);
  if (tex) {
    Ogre::TextureUnitState* tu = pass->createTextureUnitState();
    tu->setTexture(tex);
    tu->setTextureAddressingMode(repeat ? Ogre::TAM_WRAP : Ogre::TAM_CLAMP);
    tu->setTextureFiltering(Ogre::TFO_BILINEAR);
  }
  return mat;
}

void UiOverlay::Purge() {
  for (auto* map : {&materials_, &repeatMaterials_})
    for (auto it = map->begin(); it != map->end();) {
      // Entry 0 has no source and so always counts as expired; without the key test each Purge
      // would drop it.
      if (it->first != 0 && it->second.source.expired()) {
        ogre_.DropMaterial(it->second.material);
        it = map->erase(it);
      } else {
        ++it;
      }
    }
}

Ogre::ManualObject* UiOverlay::Part(size_t index) {
  while (parts_.size() <= index) {
    Ogre::ManualObject* part = scene_->createManualObject(fmt::format("kerb/ui/{}", parts_.size()));
    // With identity view and projection the vertices are given straight in clip space, and the
    // camera's pose does not matter.
    part->setUseIdentityProjection(true);
    part->setUseIdentityView(true);
    // The priority is 16 bits wide: uncapped, part 65536 would wrap to 0 and be drawn beneath the
    // rest.
    part->setRenderQueueGroupAndPriority(Ogre::RENDER_QUEUE_OVERLAY,
                                         static_cast<Ogre::ushort>(std::min<size_t>(parts_.size(), 65535)));
    part->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
    part->setCastShadows(false);
    part->setDynamic(true);
    scene_->getRootSceneNode()->attachObject(part);
    parts_.push_back(part);
  }
  return parts_[index];
}

void UiOverlay::Sync(World& world) {
  // The shader generator makes every shader again when the fog of the scene it draws changes:
  // the interface scene takes the world's, so drawing one after the other changes nothing.
  Ogre::SceneManager& worldScene = ogre_.scene();
  if (scene_->getFogMode() != worldScene.getFogMode())
    scene_->setFog(worldScene.getFogMode(), worldScene.getFogColour(), worldScene.getFogDensity(),
                   worldScene.getFogStart(), worldScene.getFogEnd());
  std::vector<UiBatch> batches = painter_.Paint(world);
  // At least 1, as both are divisors below.
  const unsigned width = std::max(1u, ogre_.window().getWidth()), height = std::max(1u, ogre_.window().getHeight());
  if (width != shownWidth_ || height != shownHeight_) {
    shownWidth_ = width;
    shownHeight_ = height;
    shown_.clear();  // every vertex moves
  }
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  size_t drawn = 0;
  for (const UiBatch& b : batches) {
    // Skipped before an index is taken, so the filled parts stay numbered without gaps.
    if (b.vertices.size() < 3) continue;
    const size_t index = drawn++;
    Ogre::ManualObject* ui = Part(index);
    // Asked every frame: a picture uploaded again gives its material the new texture.
    Ogre::MaterialPtr material = MaterialFor(b.texture, b.repeat);
    if (index < shown_.size() && SameBatch(shown_[index], b, material.get())) continue;
    ui->clear();
    ui->begin(material->getName(), Ogre::RenderOperation::OT_TRIANGLE_LIST, kGroup);
    for (const UiVertex& v : b.vertices) {
      // Pixels to clip space: in a window 800 wide, x = 0 gives -1, 400 gives 0 and 800 gives 1.
      // Height is not flipped, so y = 0 is the bottom edge.
      ui->position(2 * v.x / w - 1, 2 * v.y / h - 1, 0);
      ui->textureCoord(v.u, v.v);
      ui->colour(v.color.r, v.color.g, v.color.b, v.color.a);
    }
    ui->end();
    if (shown_.size() <= index) shown_.resize(index + 1);
    Shown& s = shown_[index];
    s.texture = b.texture ? b.texture->id() : 0;
    s.repeat = b.repeat;
    s.material = material.get();
    s.vertices = b.vertices;
  }
  // The parts left over show nothing this frame.
  for (size_t i = drawn; i < parts_.size(); ++i) parts_[i]->clear();
  // Forgets the cleared parts: if five batches fell to three and then came back unchanged, old
  // records would match and leave the last two parts empty.
  if (shown_.size() > drawn) shown_.resize(drawn);
}

bool UiOverlay::SameBatch(const Shown& shown, const UiBatch& b, const Ogre::Material* material) {
  if (shown.material != material || shown.repeat != b.repeat || shown.texture != (b.texture ? b.texture->id() : 0) ||
      shown.vertices.size() != b.vertices.size())
    return false;
  // Eight floats leave no room for padding, whose stray bytes could make equal vertices compare as
  // different.
  static_assert(sizeof(UiVertex) == 8 * sizeof(float), "vertices compared as bytes");
  return std::memcmp(shown.vertices.data(), b.vertices.data(), b.vertices.size() * sizeof(UiVertex)) == 0;
}

}  // namespace kerb::render
