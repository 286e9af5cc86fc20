// A frame's swap held until the next frame draws into the window (see LatePresenter.h).
#include "engine/render/LatePresenter.h"

namespace kerb::render {

LatePresenter::LatePresenter(Ogre::SceneManager& scene, Ogre::RenderWindow& window) : scene_(scene), window_(window) {
  // OGRE's frame leaves the window to DrawWindow.
  window_.setAutoUpdated(false);
  scene_.addListener(this);
  window_.addListener(this);
}

LatePresenter::~LatePresenter() {
  window_.removeListener(this);
  scene_.removeListener(this);
  window_.setAutoUpdated(true);
}

void LatePresenter::DrawWindow() {
  window_.update(false);
  // A window with no views keeps the old frame in its back buffer: it goes up next time.
  pending_ = true;
}

void LatePresenter::preViewportUpdate(const Ogre::RenderTargetViewportEvent& evt) {
  if (!pending_) return;
  // Shadow maps are drawn at the start of a view that has them, before anything reaches the
  // window: the swap comes after them (shadowTexturesUpdated), their work overlapping the shading.
  const bool mapsFirst = scene_.isShadowTechniqueTextureBased() && evt.source->getShadowsEnabled() &&
                         evt.source->getCamera() && evt.source->getCamera()->getSceneManager() == &scene_;
  if (!mapsFirst) Present();
}

void LatePresenter::Present() {
  if (!pending_) return;
  pending_ = false;
  window_.swapBuffers();
}

}  // namespace kerb::render
