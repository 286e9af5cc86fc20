// Private to engine/render: how far from the view a small object still casts the sun's shadow.
// Beyond that its shadow is a few texels of the far map, not worth a pass over its triangles.
#pragma once

#include <Ogre.h>

#include "engine/render/LampChoice.h"

namespace kerb::render {

// Its listeners choose lamps as every object does (LampChoice).
class CasterReach : public LampChoice {
 public:
  // Metres from the view within which an object whose bounds' largest side is under `maxSize`
  // casts its shadow, smallest first. Cars (4 m and more), buildings and the ground always cast.
  struct Tier {
    float maxSize;
    float reach;
  };
  static constexpr Tier kTiers[] = {{1.0f, 15.0f}, {3.0f, 30.0f}};
  static constexpr int kNone = -1;

  // The tier of an object of this largest side, or kNone when it always casts.
  static int TierFor(float largestSide);
  // The shared listener of a tier (null for kNone), attached to the objects in it.
  static CasterReach* Of(int tier);

  explicit CasterReach(float reach) : reach_(reach) {}
  float reach() const { return reach_; }
  // The shadow maps' cameras draw on behalf of a view (their level-of-detail camera); a view
  // itself always draws the object.
  bool objectRendering(const Ogre::MovableObject* object, const Ogre::Camera* camera) override;

 private:
  float reach_;
};

}  // namespace kerb::render
