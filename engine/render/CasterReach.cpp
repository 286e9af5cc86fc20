// The shadow reach of small objects (see CasterReach.h).
#include "engine/render/CasterReach.h"

namespace kerb::render {

int CasterReach::TierFor(float largestSide) {
  // The first limit above the side wins, and the test is strict: 0.5 gives tier 0, exactly 1.0
  // gives tier 1, and 3.0 or more gives kNone.
  for (int i = 0; i < static_cast<int>(std::size(kTiers)); ++i)
    if (largestSide < kTiers[i].maxSize) return i;
  return kNone;
}

CasterReach* CasterReach::Of(int tier) {
  static CasterReach listeners[] = {CasterReach(kTiers[0].reach), CasterReach(kTiers[1].reach)};
  static_assert(std::size(listeners) == std::size(kTiers));
  if (tier < 0 || tier >= static_cast<int>(std::size(listeners))) return nullptr;
  return &listeners[tier];
}

bool CasterReach::objectRendering(const Ogre::MovableObject* object, const Ogre::Camera* camera) {
  const Ogre::Camera* view = camera->getLodCamera();
  if (!view || view == camera) return true;
  const Ogre::AxisAlignedBox& box = object->getWorldBoundingBox(true);
  if (!box.isFinite()) return true;
  // Measured to the box's nearest point, so it is 0 with the view inside; tier 0 passes up to 225
  // (15 squared).
  return box.squaredDistance(view->getDerivedPosition()) <= reach_ * reach_;
}

}  // namespace kerb::render
