// Private to engine/render: hands the frame's drawing to the GL in parts, so that a software
// rasteriser shades the first objects while the rest are still being sent.
#pragma once

#include <Ogre.h>

namespace kerb::render {

// A software GL (llvmpipe) sends each draw's triangles to its tiles on the calling thread and
// starts shading only when the work is flushed: left to the swap, the main thread sends the
// whole frame and then waits while the rasteriser's threads shade all of it. A flush every few
// objects lets the two overlap. Nothing drawn changes; a hardware GL has no use for it.
class DrawFlusher : public Ogre::RenderObjectListener {
 public:
  // Flushes before every `every`-th object drawn (shadow maps included); 0: never.
  DrawFlusher(Ogre::SceneManager& scene, int every);
  ~DrawFlusher() override;
  DrawFlusher(const DrawFlusher&) = delete;
  DrawFlusher& operator=(const DrawFlusher&) = delete;

  // Objects between flushes for a GL, by its name: `kSoftwareEvery` for a software rasteriser.
  static int EveryFor(const std::string& deviceName);
  static constexpr int kSoftwareEvery = 48;

  void SetEvery(int every) { every_ = every; }
  int every() const { return every_; }
  // Hands what was sent so far to the GL now.
  void Flush();
  // Flushes since the last call (one frame's, when read each frame).
  int TakeFlushCount();

  void notifyRenderSingleObject(Ogre::Renderable*, const Ogre::Pass*, const Ogre::AutoParamDataSource*,
                                const Ogre::LightList*, bool) override;

 private:
  Ogre::SceneManager& scene_;
  int every_;
  int sinceFlush_ = 0;
  int flushes_ = 0;
};

}  // namespace kerb::render
