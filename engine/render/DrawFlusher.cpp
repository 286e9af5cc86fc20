// Flushes to the GL every few drawn objects (see DrawFlusher.h).
#include "engine/render/DrawFlusher.h"

#include <GL/gl.h>

namespace kerb::render {

DrawFlusher::DrawFlusher(Ogre::SceneManager& scene, int every) : scene_(scene), every_(every) {
  scene_.addRenderObjectListener(this);
}

DrawFlusher::~DrawFlusher() { scene_.removeRenderObjectListener(this); }

int DrawFlusher::EveryFor(const std::string& deviceName) {
  // Mesa's software rasterisers name themselves so ("llvmpipe (LLVM 15.0.6, 256 bits)").
  for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
    if (deviceName.find(soft) != std::string::npos) return kSoftwareEvery;
  return 0;
}

int DrawFlusher::TakeFlushCount() {
  int n = flushes_;
  flushes_ = 0;
  return n;
}

void DrawFlusher::notifyRenderSingleObject(Ogre::Renderable*, const Ogre::Pass*, const Ogre::AutoParamDataSource*,
                                           const Ogre::LightList*, bool) {
  if (every_ <= 0 || ++sinceFlush_ < every_) return;
  Flush();
}

void DrawFlusher::Flush() {
  sinceFlush_ = 0;
  // OGRE's context is current on this thread while it draws.
  glFlush();
  ++flushes_;
}

}  // namespace kerb::render
