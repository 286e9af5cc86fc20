// The sky dome's mesh, colours and per-viewport placement (see SkyDome.h).
#include "engine/render/SkyDome.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/RenderSettings.h"
#include "engine/render/OgreConvert.h"
#include "engine/render/OgreSetup.h"

namespace kerb::render {

// Keeps the dome round whichever camera is drawing, and shown only to cameras that clear to the
// sky.
class SkyDome::Follower : public Ogre::RenderTargetListener {
 public:
  Ogre::SceneNode* node = nullptr;
  Ogre::ManualObject* dome = nullptr;
  std::unordered_map<Ogre::Viewport*, bool> showsSky;
  void preViewportUpdate(const Ogre::RenderTargetViewportEvent& evt) override {
    if (!node || !dome) return;
    Ogre::Camera* cam = evt.source->getCamera();
    auto it = showsSky.find(evt.source);
    bool show = it != showsSky.end() && it->second;
    dome->setVisible(show);
    if (!show || !cam) return;
    node->setPosition(cam->getDerivedPosition());
    // Inside the far plane whatever the draw distance.
    float r = cam->getFarClipDistance() * 0.9f;
    node->setScale(r, r, r);
  }
};

SkyDome::SkyDome(OgreSetup& ogre) : ogre_(ogre) {
  Ogre::SceneManager* scene = &ogre_.scene();
  // A unit sphere round the drawing camera, coloured from the horizon to the zenith (Sync).
  sky_ = scene->createManualObject("kerb/sky");
  sky_->setRenderQueueGroup(Ogre::RENDER_QUEUE_SKIES_EARLY);
  sky_->setCastShadows(false);
  sky_->setDynamic(true);
  sky_->setBoundingBox(Ogre::AxisAlignedBox::BOX_INFINITE);
  sky_->setVisibilityFlags(0xFFFFFFFFu);
  sky_->setQueryFlags(0);
  Ogre::MaterialPtr mat = Ogre::MaterialManager::getSingleton().create("kerb/sky", kGroup);
  Ogre::Pass* pass = mat->getTechnique(0)->getPass(0);
  pass->setLightingEnabled(false);
  pass->setDepthCheckEnabled(false);
  pass->setDepthWriteEnabled(false);
  pass->setCullingMode(Ogre::CULL_NONE);
  pass->setFog(true, Ogre::FOG_NONE);
  pass->setVertexColourTracking(Ogre::TVC_DIFFUSE);
  node_ = scene->getRootSceneNode()->createChildSceneNode();
  node_->attachObject(sky_);
  follower_ = std::make_unique<Follower>();
  follower_->node = node_;
  follower_->dome = sky_;
  ogre_.window().addListener(follower_.get());
}

SkyDome::~SkyDome() { ogre_.window().removeListener(follower_.get()); }

void SkyDome::ShowIn(Ogre::Viewport* viewport, bool show) { follower_->showsSky[viewport] = show; }
void SkyDome::ForgetViewports() { follower_->showsSky.clear(); }

void SkyDome::FollowOn(Ogre::RenderTarget& target) {
  // Once per target: taken off first in case it has it already.
  target.removeListener(follower_.get());
  target.addListener(follower_.get());
}

void SkyDome::Sync(const RenderSettings& rs) {
  // Towards the horizon the sky pales into the haze (the fog colour where there is fog).
  Color zenith = rs.skyColor;
  Color haze = rs.fog ? rs.fogColor : Color{0.86f, 0.9f, 0.95f, 1};
  Color horizon = Color{Lerp(zenith.r, haze.r, 0.6f), Lerp(zenith.g, haze.g, 0.6f), Lerp(zenith.b, haze.b, 0.6f), 1};
  Color key{zenith.r + horizon.r + haze.r, zenith.g + horizon.g + haze.g, zenith.b + horizon.b + haze.b, 1};
  if (key.r == drawn_.r && key.g == drawn_.g && key.b == drawn_.b) return;
  drawn_ = key;
  Color ground{horizon.r * 0.8f, horizon.g * 0.8f, horizon.b * 0.8f, 1};
  constexpr int kRings = 12, kSegments = 24;
  sky_->clear();
  sky_->begin("kerb/sky", Ogre::RenderOperation::OT_TRIANGLE_LIST, kGroup);
  for (int ring = 0; ring <= kRings; ++ring) {
    float elevation = -90.0f + 180.0f * ring / kRings;  // degrees
    float e = elevation * 3.14159265f / 180.0f;
    Color c;
    if (elevation >= 0) {
      float t = std::pow(std::sin(e), 0.6f);
      c = Color{Lerp(horizon.r, zenith.r, t), Lerp(horizon.g, zenith.g, t), Lerp(horizon.b, zenith.b, t), 1};
    } else {
      float t = std::min(1.0f, -std::sin(e) * 4);
      c = Color{Lerp(horizon.r, ground.r, t), Lerp(horizon.g, ground.g, t), Lerp(horizon.b, ground.b, t), 1};
    }
    for (int seg = 0; seg <= kSegments; ++seg) {
      float a = 2 * 3.14159265f * seg / kSegments;
      sky_->position(std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a));
      sky_->colour(c.r, c.g, c.b, 1);
    }
  }
  for (int ring = 0; ring < kRings; ++ring)
    for (int seg = 0; seg < kSegments; ++seg) {
      uint32_t i0 = ring * (kSegments + 1) + seg, i1 = i0 + 1, i2 = i0 + kSegments + 1, i3 = i2 + 1;
      sky_->triangle(i0, i2, i1);
      sky_->triangle(i1, i2, i3);
    }
  sky_->end();
}

}  // namespace kerb::render
