// Engine materials turned into OGRE passes, shared by look (see MaterialCache.h).
#include "engine/render/MaterialCache.h"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"
#include "engine/render/ShaderResolver.h"
#include "engine/render/TextureCache.h"

namespace kerb::render {

namespace {

// Versions of one material seen before it stops sharing (see MaterialFor).
constexpr int kSharedUntilChanges = 3;
constexpr const char* kGlossiness = "_Glossiness";

// A material with gloss (glass, polished metal) shows the lights' highlights; the rest is matt.
bool Glossy(Material& m) { return m.HasFloat(kGlossiness) && m.GetFloat(kGlossiness) > 0; }

// Everything a material sets in OGRE: materials that look the same share one OGRE material,
// so each car of a kind does not cost a shader of its own.
std::string LookKey(Material& m) {
  auto c = [&](const char* p) {
    if (!m.HasColor(p)) return std::string("-");
    Color v = m.GetColor(p);
    return fmt::format("{},{},{},{}", v.r, v.g, v.b, v.a);
  };
  auto slot = m.textures().find(Material::kMainTex);
  Vec2 offset = slot != m.textures().end() ? slot->second.offset : Vec2{0, 0};
  Vec2 scale = slot != m.textures().end() ? slot->second.scale : Vec2{1, 1};
  auto tex = m.mainTexture();
  std::string layer = "-";
  if (auto d = m.textures().find(Material::kSpecTex); d != m.textures().end() && d->second.texture)
    layer = fmt::format("{}|{},{}|{},{}", d->second.texture->id(), d->second.offset.x, d->second.offset.y,
                        d->second.scale.x, d->second.scale.y);
  return fmt::format("{}|{}|{}|{}|{}|{}|{},{}|{},{}|{}|{}", m.shader(), c(Material::kColor), c(Material::kTintColor),
                     c(Material::kEmissionColor),
                     m.HasFloat(Material::kEmissionIntensity) ? m.GetFloat(Material::kEmissionIntensity) : 1.0f,
                     tex ? tex->id() : 0, offset.x, offset.y, scale.x, scale.y, layer, Glossy(m));
}

}  // namespace

Ogre::MaterialPtr MaterialCache::MaterialFor(const std::shared_ptr<Material>& m, bool vertexColors) {
  if (!m) {
    if (!vertexColors) return ogre_.defaultMaterial();
    static const std::shared_ptr<Material> kWhite = std::make_shared<Material>();
    return MaterialFor(kWhite, true);
  }
  Entry& e = (vertexColors ? vertexColorMaterials_ : materials_)[m.get()];
  if (e.source.lock() != m) {
    if (e.material && !e.shared) ogre_.DropMaterial(e.material);
    e = Entry{};
  }
  if (e.material && e.version == m->version()) return e.material;
  e.source = m;
  e.version = m->version();
  // A material edited again and again (a scrolling texture, a blinking light) gets one of its
  // own, changed in place; the others share by look.
  if (++e.changes <= kSharedUntilChanges) {
    Ogre::MaterialPtr& shared = looks_[LookKey(*m) + (vertexColors ? "|vc" : "")];
    if (!shared) {
      std::string shape;
      FillMaterial(shared, m, vertexColors, shape);
    }
    e.material = shared;
    e.shared = true;
    return e.material;
  }
  if (e.shared) {
    e.material.reset();
    e.shape.clear();
    e.shared = false;
  }
  FillMaterial(e.material, m, vertexColors, e.shape);
  return e.material;
}

void MaterialCache::FillMaterial(Ogre::MaterialPtr& mat, const std::shared_ptr<Material>& m, bool vertexColors,
                                  std::string& shapeInOut) {
  const std::string& kind = m->shader();
  bool additive = kind == "additive" || kind == "particles/additive";
  bool transparent = additive || kind == "transparent" || kind == "particles" || kind.rfind("particles", 0) == 0 ||
                     kind == "unlit/transparent";
  bool unlit = kind.find("unlit") != std::string::npos || kind.rfind("particles", 0) == 0 || additive;
  Ogre::TexturePtr tex = textures_.TextureFor(m->mainTexture(), true);
  auto layerSlot = m->textures().find(Material::kSpecTex);
  Ogre::TexturePtr layer = tex && layerSlot != m->textures().end()
                               ? textures_.TextureFor(layerSlot->second.texture, true)
                               : Ogre::TexturePtr();
  const bool glossy = !unlit && Glossy(*m);
  std::string shape = fmt::format("{}|{}|{}|{}|{}|{}", kind, tex ? tex->getName() : "", layer ? layer->getName() : "",
                                  transparent, unlit, glossy);
  if (!mat) {
    mat = Ogre::MaterialManager::getSingleton().create(ogre_.NewName("material"), kGroup);
  } else if (shape != shapeInOut) {
    // New texture units or blending: the generated shaders must be made again.
    ogre_.shaders().removeAllShaderBasedTechniques(mat->getName(), mat->getGroup());
    mat->getTechnique(0)->getPass(0)->removeAllTextureUnitStates();
  }
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  // A tint, where a material has one, is its colour (every material has a main colour, white by
  // default, so that cannot decide): light shafts fade by their tint's opacity.
  Color c = m->HasColor(Material::kTintColor) ? m->GetColor(Material::kTintColor) : m->color();
  pass->setDiffuse(ToOgre(c));
  pass->setAmbient(c.r, c.g, c.b);
  // Highlights only where the material asks for gloss (glass, rims, plates). At this strength a
  // highlight on asphalt, walls or paint brightened it by 3 % at most, and cost the software GL
  // a power and two normalisations per light per pixel: about a third of a frame's shading.
  if (glossy) {
    pass->setSpecular(0.1f, 0.1f, 0.1f, 1);
    pass->setShininess(16);
  } else {
    pass->setSpecular(0, 0, 0, 1);
    pass->setShininess(0);
  }
  Color emission{0, 0, 0, 1};
  if (m->HasColor(Material::kEmissionColor)) {
    emission = m->GetColor(Material::kEmissionColor);
    float k = m->HasFloat(Material::kEmissionIntensity) ? m->GetFloat(Material::kEmissionIntensity) : 1.0f;
    emission = emission * k;
  }
  if (unlit) {
    // Lit by nothing yet coloured: the colour goes in as emission (with lighting off, the
    // generated shaders would draw white).
    pass->setDiffuse(0, 0, 0, c.a);
    pass->setAmbient(0, 0, 0);
    pass->setSpecular(0, 0, 0, 1);
    pass->setSelfIllumination(std::min(1.0f, c.r + emission.r), std::min(1.0f, c.g + emission.g),
                              std::min(1.0f, c.b + emission.b));
  } else {
    pass->setSelfIllumination(emission.r, emission.g, emission.b);
  }
  pass->setLightingEnabled(true);
  // What glows by itself takes no light slots (ShaderResolver), and with none its shaders read
  // no shadow maps either; it still counts as receiving shadows, since OGRE does not draw a
  // material that receives none while the sun's shadows are on. A change of `unlit` changes the
  // shape, so the shaders are made again.
  mat->setReceiveShadows(true);
  if (unlit)
    pass->getUserObjectBindings().setUserAny(kTakesNoLight, Ogre::Any(true));
  else
    pass->getUserObjectBindings().eraseUserAny(kTakesNoLight);
  if (transparent) {
    // Additive light is weighted by its opacity: a glow picture's clear corners add nothing.
    if (additive) pass->setSceneBlending(Ogre::SBF_SOURCE_ALPHA, Ogre::SBF_ONE);
    else pass->setSceneBlending(Ogre::SBT_TRANSPARENT_ALPHA);
    pass->setDepthWriteEnabled(false);
  } else {
    pass->setSceneBlending(Ogre::SBT_REPLACE);
    pass->setDepthWriteEnabled(true);
  }
  if (tex) {
    Ogre::TextureUnitState* tu =
        pass->getNumTextureUnitStates() > 0 ? pass->getTextureUnitState(0) : pass->createTextureUnitState();
    tu->setTexture(tex);
    auto slot = m->textures().find(Material::kMainTex);
    Vec2 offset = slot != m->textures().end() ? slot->second.offset : Vec2{0, 0};
    Vec2 scale = slot != m->textures().end() ? slot->second.scale : Vec2{1, 1};
    // OGRE's texture scale shrinks the coordinates; ours repeats the picture.
    tu->setTextureScale(scale.x != 0 ? 1.0f / scale.x : 1.0f, scale.y != 0 ? 1.0f / scale.y : 1.0f);
    tu->setTextureScroll(offset.x, offset.y);
    auto src = m->mainTexture();
    tu->setTextureAddressingMode(src && src->wrap == TextureWrap::Clamp ? Ogre::TAM_CLAMP : Ogre::TAM_WRAP);
    // Mip-mapped and blended between levels: fine ground textures do not shimmer far away.
    tu->setTextureFiltering(src && src->filter == TextureFilter::Point ? Ogre::TFO_NONE : Ogre::TFO_TRILINEAR);
    if (layer) {
      Ogre::TextureUnitState* lu =
          pass->getNumTextureUnitStates() > 1 ? pass->getTextureUnitState(1) : pass->createTextureUnitState();
      lu->setTexture(layer);
      const TextureSlot& ls = layerSlot->second;
      lu->setTextureScale(ls.scale.x != 0 ? 1.0f / ls.scale.x : 1.0f, ls.scale.y != 0 ? 1.0f / ls.scale.y : 1.0f);
      lu->setTextureScroll(ls.offset.x, ls.offset.y);
      lu->setTextureAddressingMode(ls.texture->wrap == TextureWrap::Clamp ? Ogre::TAM_CLAMP : Ogre::TAM_WRAP);
      lu->setTextureFiltering(Ogre::TFO_TRILINEAR);
      lu->setColourOperationEx(Ogre::LBX_MODULATE_X2, Ogre::LBS_TEXTURE, Ogre::LBS_CURRENT);
    }
  }
  pass->setCullingMode(transparent ? Ogre::CULL_NONE : Ogre::CULL_CLOCKWISE);
  // Painted meshes: the vertex colour is the surface colour (lit), or the glow (unlit).
  pass->setVertexColourTracking(!vertexColors ? Ogre::TVC_NONE
                                : unlit       ? Ogre::TVC_EMISSIVE
                                              : (Ogre::TVC_DIFFUSE | Ogre::TVC_AMBIENT));
  shapeInOut = shape;
}

void MaterialCache::Purge() {
  const uint64_t destroyed = Material::Destroyed();
  if (destroyed == sweptAtDestroyed_) return;
  sweptAtDestroyed_ = destroyed;
  bool dropped = false;
  for (auto* map : {&materials_, &vertexColorMaterials_})
    for (auto it = map->begin(); it != map->end();) {
      if (it->second.source.expired()) {
        if (it->second.material && !it->second.shared) ogre_.DropMaterial(it->second.material);
        it = map->erase(it);
        dropped = true;
      } else {
        ++it;
      }
    }
  // Looks outlive a scene only while something still shows them; the sweep runs when something
  // went, not every frame.
  if (!dropped) return;
  std::unordered_set<const Ogre::Material*> inUse;
  for (auto* map : {&materials_, &vertexColorMaterials_})
    for (auto& [m, e] : *map)
      if (e.shared) inUse.insert(e.material.get());
  for (auto it = looks_.begin(); it != looks_.end();) {
    if (!inUse.count(it->second.get())) {
      ogre_.DropMaterial(it->second);
      it = looks_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kerb::render
