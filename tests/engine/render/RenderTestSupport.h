// Shared by the window tests: a world with a small scene drawn in a real window, and reading
// its pixels back. Without an X display the tests skip and say how to get one.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/platform/ImageFile.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"

namespace kerb::test {

inline bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

inline const char* kNoDisplay =
    "no X display: these tests run under xvfb-run (ctest wraps them when xvfb-run was found; "
    "scripts/install-deps installs xvfb)";

struct Rgb {
  int r = 0, g = 0, b = 0;
  int brightness() const { return r + g + b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// One frame's pixels, top row first.
struct Frame {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;
  // (x, y) in screen points: pixels from the lower-left corner, as the engine counts them.
  Rgb At(int x, int y) const {
    int row = height - 1 - y;
    const uint8_t* p = &rgba[(static_cast<size_t>(row) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  Rgb Centre() const { return At(width / 2, height / 2); }
  // Pixels in [x0, x1) x [y0, y1) (screen points) that pass `test`.
  template <class F>
  int Count(int x0, int y0, int x1, int y1, F test) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(width, x1); ++x) n += test(At(x, y)) ? 1 : 0;
    return n;
  }
};

// A picture file's pixels as a frame, e.g. a screenshot the executable saved.
inline Frame FrameOf(const Image& image) {
  Frame f;
  f.width = image.width;
  f.height = image.height;
  f.rgba = image.rgba;
  return f;
}

// Clearly tinted, not grey: the brightest channel well above the darkest.
inline bool Coloured(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60; }
inline bool Reddish(Rgb c) { return c.r > 150 && c.g < 80 && c.b < 80; }
inline bool Bluish(Rgb c) { return c.b > 150 && c.r < 80 && c.g < 80; }
inline bool Bright(Rgb c) { return c.r > 180 && c.g > 180 && c.b > 180; }

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
    world = std::make_unique<World>();
  }
  void TearDown() override {
    renderer.reset();
    window.reset();
    world.reset();
  }
  // Loads `json` and opens a window of the given size on it.
  void Open(const std::string& json, int width = 320, int height = 240) {
    Result<void> r = world->LoadSceneJson("Test", json);
    ASSERT_TRUE(r.ok()) << r.error();
    WindowOptions wo;
    wo.width = width;
    wo.height = height;
    wo.resizable = false;
    Result<std::unique_ptr<Window>> opened = Window::Open(world->Module<GraphicsWorld>().screen(), wo);
    ASSERT_TRUE(opened) << opened.error();
    window = std::move(opened).value();
    Result<std::unique_ptr<Renderer>> created = Renderer::Create(*world, *window, options);
    ASSERT_TRUE(created) << created.error();
    renderer = std::move(created).value();
  }
  // Steps the world and draws `frames` frames; the last one read back.
  Frame Draw(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      world->Step(1 / 60.f);
      window->HandleEvents();
      renderer->Draw();
    }
    Frame f;
    EXPECT_TRUE(renderer->ReadPixels(f.rgba, f.width, f.height));
    return f;
  }

  // Inactive objects too (World::Find skips them).
  GameObject* ObjectNamed(const std::string& name) {
    for (GameObject* o : world->AllObjects())
      if (o->name() == name) return o;
    ADD_FAILURE() << "no object " << name;
    return nullptr;
  }

  std::unique_ptr<World> world;
  std::unique_ptr<Window> window;
  std::unique_ptr<Renderer> renderer;
  // What Open starts the renderer with.
  RendererOptions options = [] {
    RendererOptions o;
    o.vsync = false;
    return o;
  }();
};

}  // namespace kerb::test
