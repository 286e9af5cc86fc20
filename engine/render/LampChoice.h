// Private to engine/render: which lamps light an object, for objects of any size.
#pragma once

#include <unordered_map>
#include <vector>

#include <Ogre.h>

namespace kerb::render {

// OGRE gives each object the lamps nearest its centre, as many as the shaders have slots. For
// the lot's ground (90 m across) that is whatever stands near the middle, not the player's brake
// lights behind the car. Here the lamps that reach an object are taken nearest first from the
// point of the object nearest the view: for a small object that is its centre's choice, for a
// large one the lamps the player sees on it. The lights with shadow maps keep their places at
// the front, as OGRE binds their maps by place.
class LampChoice : public Ogre::MovableObject::Listener {
 public:
  // The one every object uses (CasterReach's listeners choose the same way).
  static LampChoice& Shared();
  // Where the frame is seen from (the first view's camera); a move of more than a few
  // centimetres makes every object choose again.
  static void SetViewPoint(const Ogre::Vector3& point);

  const Ogre::LightList* objectQueryLights(const Ogre::MovableObject* object) override;
  void objectDestroyed(Ogre::MovableObject* object) override;

 private:
  struct Chosen {
    unsigned long lightsVersion = ~0ul;
    unsigned viewVersion = ~0u;
  };
  static Ogre::Vector3 viewPoint_;
  static unsigned viewVersion_;
  // Shared by every listener of the kind (an object may change listeners), so that whichever
  // one sees an object go forgets it.
  static std::unordered_map<const Ogre::MovableObject*, Chosen> chosen_;
  std::vector<std::pair<Ogre::Real, Ogre::Light*>> order_;
};

}  // namespace kerb::render
