// Lamps chosen from the point of an object nearest the view (see LampChoice.h).
#include "engine/render/LampChoice.h"

#include <algorithm>

namespace kerb::render {

Ogre::Vector3 LampChoice::viewPoint_ = Ogre::Vector3::ZERO;
unsigned LampChoice::viewVersion_ = 0;
std::unordered_map<const Ogre::MovableObject*, LampChoice::Chosen> LampChoice::chosen_;

LampChoice& LampChoice::Shared() {
  static LampChoice shared;
  return shared;
}

void LampChoice::SetViewPoint(const Ogre::Vector3& point) {
  // Compared with the last accepted point, not the last call's, so a slow drift adds up and still
  // counts once it reaches 5 cm.
  if (point.squaredDistance(viewPoint_) < 0.05f * 0.05f) return;
  viewPoint_ = point;
  ++viewVersion_;
}

const Ogre::LightList* LampChoice::objectQueryLights(const Ogre::MovableObject* object) {
  auto* self = const_cast<Ogre::MovableObject*>(object);
  Ogre::LightList* list = self->_getLightList();
  Ogre::SceneManager* scene = object->_getManager();
  Ogre::SceneNode* node = object->getParentSceneNode();
  // Null hands the choice back to OGRE's own light query.
  if (!scene || !node) return nullptr;
  // Lights move (a car's lamps every frame) or the view did: choose again, once a frame at most.
  Chosen& c = chosen_[object];
  // The list belongs to the object and still holds the last choice; a new entry's versions start
  // at the highest value, so its first query falls through.
  if (c.lightsVersion == scene->_getLightsDirtyCounter() && c.viewVersion == viewVersion_) return list;
  c.lightsVersion = scene->_getLightsDirtyCounter();
  c.viewVersion = viewVersion_;
  const Ogre::AxisAlignedBox& box = object->getWorldBoundingBox(true);
  if (!box.isFinite()) {
    scene->_populateLightList(node, object->getBoundingRadius(), *list, object->getLightMask());
    return list;
  }
  // The lights that reach the object at all, those with shadow maps first (OGRE's order).
  scene->_populateLightList(box.getCenter(), box.getHalfSize().length(), *list, object->getLightMask());
  // These front places stay untouched below; the smaller count keeps the index inside a short
  // list.
  const size_t pinned = scene->isShadowTechniqueTextureBased()
                            ? std::min(list->size(), scene->getShadowTextureConfigList().size())
                            : 0;
  if (list->size() <= pinned + 1) return list;
  const Ogre::Vector3& lo = box.getMinimum();
  const Ogre::Vector3& hi = box.getMaximum();
  // Clamping each axis gives the box's nearest point: with x from 0 to 90, a view at 100 gives 90,
  // and one at 40 stays 40.
  const Ogre::Vector3 from(std::clamp(viewPoint_.x, lo.x, hi.x), std::clamp(viewPoint_.y, lo.y, hi.y),
                           std::clamp(viewPoint_.z, lo.z, hi.z));
  order_.clear();
  for (size_t i = pinned; i < list->size(); ++i) {
    Ogre::Light* l = (*list)[i];
    // A directional light has no distance, so 0 puts it ahead of the lamps; the stable sort keeps
    // OGRE's order among equals.
    const Ogre::Real d = l->getType() == Ogre::Light::LT_DIRECTIONAL ? 0 : from.squaredDistance(l->getDerivedPosition());
    order_.emplace_back(d, l);
  }
  std::stable_sort(order_.begin(), order_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < order_.size(); ++i) (*list)[pinned + i] = order_[i].second;
  return list;
}

// The key is a bare address: left in, a later object at the same place could match old versions
// and skip its first choice.
void LampChoice::objectDestroyed(Ogre::MovableObject* object) { chosen_.erase(object); }

}  // namespace kerb::render
