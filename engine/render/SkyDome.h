// Private to engine/render: the sky dome, a sphere round whichever camera draws, coloured from the
// haze at the horizon to the sky colour at the top, shown only to cameras that clear to the sky.
#pragma once

#include <memory>
#include <unordered_map>

#include <Ogre.h>

#include "engine/base/Math.h"

namespace kerb {
struct RenderSettings;
}

namespace kerb::render {

class OgreSetup;

class SkyDome {
 public:
  explicit SkyDome(OgreSetup& ogre);
  ~SkyDome();
  SkyDome(const SkyDome&) = delete;
  SkyDome& operator=(const SkyDome&) = delete;

  // Colours the dome again when the sky or fog colour changed.
  void Sync(const RenderSettings& settings);
  // Which viewports see the dome (the others draw without it).
  void ShowIn(Ogre::Viewport* viewport, bool show);
  void ForgetViewports();
  // Also follows the viewports drawn into `target` (the window's are followed from the start).
  void FollowOn(Ogre::RenderTarget& target);

 private:
  class Follower;

  OgreSetup& ogre_;
  Ogre::ManualObject* sky_ = nullptr;
  Ogre::SceneNode* node_ = nullptr;
  std::unique_ptr<Follower> follower_;
  Color drawn_{-1, -1, -1, -1};
};

}  // namespace kerb::render
