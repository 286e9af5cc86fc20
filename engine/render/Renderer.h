// The game window: an SDL2 window drawn by OGRE, with the world's renderers, materials, lights,
// main camera, fog, sky and interface mirrored into it each frame. OGRE stays inside the .cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace kerb {

class World;

struct RendererOptions {
  std::string title = "Kerbside";
  int width = 0;   // 0: the world's screen settings
  int height = 0;
  bool vsync = true;
  bool resizable = true;
  // True when another part (the SDL input source) reads SDL's event queue: the renderer then
  // only looks at window events and leaves them queued.
  bool sharedEventQueue = false;
};

class Renderer {
 public:
  // Opens the window and the drawing system on `world`. Null with `error` set when there is
  // no X display or OpenGL (the GL render system needs X; SDL's offscreen driver is refused).
  static std::unique_ptr<Renderer> Create(World& world, const RendererOptions& options, std::string& error);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Handles window events (resize, close) and resolution requests from the game; false once
  // the player closed the window.
  bool HandleWindowEvents();
  // Mirrors the world into the drawing scene and draws one frame.
  void Draw();
  // Draws a frame with every material's shader, the batches and the meshes' buffers made: for a
  // load to call before its first played frame. Draw makes the shaders of what appears later.
  void Prepare();
  // Waits until the last frame is really drawn (reads one pixel back): frame timings need it,
  // or a software GL's queue hides the cost.
  void Finish();
  // The last frame's pixels, RGBA, top row first.
  bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
  // Writes the last frame as PNG; false with `error` set on failure.
  bool SaveScreenshot(const std::string& path, std::string& error);

  SDL_Window* window() const;
  int width() const;
  int height() const;
  // Drawn objects (a batch counts once), for tests and benchmarks.
  int objectCount() const;
  // Renderers drawn through merged batches rather than as objects of their own.
  int batchedRendererCount() const;
  // Draw calls (batches) the last frame took, shadow passes included.
  int drawCallCount() const;

 private:
  struct Impl;
  explicit Renderer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerb
