// The drawing of the game window: OGRE on a platform Window it is given, with the world's
// renderers, materials, lights, cameras, fog, sky and interface mirrored into it each frame.
// OGRE stays inside engine/render's .cpp files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace kerb {

class Window;
class World;

struct RendererOptions {
  std::string title = "Kerbside";
  bool vsync = true;
  // Drawn objects between the flushes that start a software GL's shading while the rest of the
  // frame is sent; 0: none; -1: the renderer's choice for the GL it finds.
  int flushEvery = -1;
};

// What the renderer keeps of the world's resources, for tests: entries go with their resources.
struct RendererCacheSizes {
  size_t textures = 0;           // uploaded pictures
  size_t looks = 0;              // OGRE materials shared by materials that look the same
  size_t uiMaterials = 0;        // interface pictures
  size_t particleMaterials = 0;  // particle pictures
  size_t warmedMaterials = 0;    // materials whose shaders were made ahead of their first draw
  size_t programs = 0;           // shader programs made (each a stall on the frame that makes it)
};

// The sun's shadow maps OGRE draws, for tests: no sizes when the level or the scene has none.
struct RendererShadowMaps {
  std::vector<int> sizes;  // texels per side of each split's map, nearest first
  float distance = 0;      // how far from the camera shadows reach
};

// How the window's edges are kept smooth.
struct RendererAntiAliasing {
  int samples = 0;             // multisampling of the window (what the GL gave, chosen when it opened)
  bool smoothedEdges = false;  // the world drawn into a picture and copied with its edges blended
};

class Renderer {
 public:
  // Starts the drawing system on `window` for `world` (both outlive the renderer). Fails when
  // OpenGL does not start.
  static Result<std::unique_ptr<Renderer>> Create(World& world, Window& window, const RendererOptions& options);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Follows the window's size, mirrors the world into the drawing scene and draws one frame.
  void Draw();
  // Draws a frame with every material's shader, the batches and the meshes' buffers made: for a
  // load to call before its first played frame. Draw makes the shaders of what appears later.
  void Prepare();
  // Puts the frame drawn last on the window now, if it is not there yet (on a software GL a
  // frame goes up when the next one starts drawing; a caller about to wait shows it first).
  void Present();
  // Waits until the last frame is really drawn (reads one pixel back): frame timings need it,
  // or a software GL's queue hides the cost.
  void Finish();
  // The last frame's pixels, RGBA, top row first.
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
  // Writes the last frame as PNG.
  Result<void> SaveScreenshot(const std::string& path);

  int width() const;
  int height() const;
  // Drawn objects (a batch counts once), for tests and benchmarks.
  int objectCount() const;
  // Renderers drawn through merged batches rather than as objects of their own.
  int batchedRendererCount() const;
  // Draw calls (batches) the window's views took in the last frame.
  int drawCallCount() const;
  // Those the sun's shadow maps took besides, and the triangles the views drew.
  int shadowDrawCallCount() const;
  int64_t triangleCount() const;
  // Flushes to the GL within the last frame (see RendererOptions::flushEvery).
  int flushCount() const;
  RendererCacheSizes cacheSizes() const;
  RendererShadowMaps shadowMaps() const;
  RendererAntiAliasing antiAliasing() const;

 private:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerb
