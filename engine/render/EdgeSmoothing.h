// Private to engine/render: anti-aliasing as a pass over the finished picture. The world's views
// draw into a picture of the window's size; one full-window pass copies it to the window,
// blending across the edges it finds by the contrast of each pixel's neighbours.
#pragma once

#include <Ogre.h>

namespace kerb::render {

class OgreSetup;

// Multisampling costs the software GL about a third of a frame at four samples (every covered
// sample is tested, written and resolved); this pass reads nine texels per pixel once, after
// the scene, and keeps the edges smooth for a small part of that.
class EdgeSmoothing {
 public:
  explicit EdgeSmoothing(OgreSetup& ogre);
  ~EdgeSmoothing();
  EdgeSmoothing(const EdgeSmoothing&) = delete;
  EdgeSmoothing& operator=(const EdgeSmoothing&) = delete;

  // Switches the pass on or off and follows the window's size. Gives the target the world's
  // views draw into: the window when off, the picture the pass reads when on.
  Ogre::RenderTarget& Sync(bool on);
  bool on() const { return picture_ != nullptr; }
  // What the world's views draw into while on; null while off.
  const Ogre::RenderTarget* picture() const { return picture_; }
  // 0 while the views draw into the window; otherwise a number of the picture's own, new each
  // time it is made (the views on a dropped picture went with it).
  unsigned targetId() const { return picture_ ? pictureId_ : 0; }

  // Drawn behind the interface, in front of nothing else on the window.
  static constexpr int kViewportOrder = 500;

 private:
  void MakeMaterial();
  void MakePicture(unsigned width, unsigned height);
  void DropPicture();

  OgreSetup& ogre_;
  Ogre::SceneManager* scene_ = nullptr;
  Ogre::Camera* camera_ = nullptr;
  Ogre::Rectangle2D* quad_ = nullptr;
  Ogre::MaterialPtr material_;
  Ogre::TexturePtr texture_;
  Ogre::RenderTarget* picture_ = nullptr;
  Ogre::Viewport* viewport_ = nullptr;
  unsigned pictureId_ = 0;
};

}  // namespace kerb::render
