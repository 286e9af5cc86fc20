// Private to engine/render: puts a drawn frame on the window only once the next frame's drawing
// needs the window, so that a software GL shades it while the game goes on.
#pragma once

#include <Ogre.h>

namespace kerb::render {

// A software GL shades a frame on its own threads after the main thread has sent it, and the
// swap waits for that. Swapped at once, the main thread would sit idle through the shading; here
// the swap waits until the next frame is about to draw into the window: after the game's step,
// the mirror's work, and (with shadows) the next frame's shadow maps, all of which run meanwhile.
// A frame read back before then (tests, screenshots) is read from the frame just drawn.
class LatePresenter : public Ogre::SceneManager::Listener, public Ogre::RenderTargetListener {
 public:
  LatePresenter(Ogre::SceneManager& scene, Ogre::RenderWindow& window);
  ~LatePresenter() override;
  LatePresenter(const LatePresenter&) = delete;
  LatePresenter& operator=(const LatePresenter&) = delete;

  // Draws the window's views without swapping; the frame goes up with the next Present.
  void DrawWindow();
  // Puts the frame drawn last on the window, if it is not there yet.
  void Present();
  bool pending() const { return pending_; }

  // The window's first view goes up to the old frame unless it draws shadow maps first, which
  // the old frame's swap waits behind them.
  void preViewportUpdate(const Ogre::RenderTargetViewportEvent& evt) override;
  void shadowTexturesUpdated(size_t) override { Present(); }

 private:
  Ogre::SceneManager& scene_;
  Ogre::RenderWindow& window_;
  bool pending_ = false;
};

}  // namespace kerb::render
