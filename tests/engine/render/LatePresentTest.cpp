// What the window shows while frames are drawn: on a software GL a frame goes up when the next
// one starts drawing into the window, so the window is one frame behind the last drawn, and
// always shows a whole frame (never a cleared or half-drawn one), with shadow maps and without.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/platform/Window.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/engine/render/ScreenPixel.h"

namespace kerb::test {
namespace {

using LatePresentTest = WindowTest;

// Walls of three colours side by side, each filling the view from in front of it, a sun that
// casts shadows and ground under them. The walls glow by themselves (they must show in the sun's
// shadows' frames too).
std::string WallsScene() {
  std::string walls;
  const char* colours[] = {"[1, 0, 0]", "[0, 1, 0]", "[0, 0, 1]"};
  for (int i = 0; i < 3; ++i)
    walls += fmt::format(R"(, {{"name": "Wall{}", "position": [{}, 1, 3], "scale": [9, 9, 0.2], "components": [
        {{"type": "MeshFilter", "fields": {{"mesh": "Box"}}}}, {{"type": "MeshRenderer", "fields": {{"materials": [
        {{"name": "W{}", "shader": "unlit", "color": {}}}]}}}}]}})",
                         i, (i - 1) * 10, i, colours[i]);
  return R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [-10, 1, 0], "components": [{"type": "Camera"}]},
    {"name": "Sun", "rotation": [50, 30, 0], "components": [{"type": "Light",
      "fields": {"type": "Directional", "intensity": 1, "shadows": "Soft"}}]},
    {"name": "Ground", "scale": [6, 1, 6], "components": [{"type": "MeshFilter", "fields": {"mesh": "Plane"}},
      {"type": "MeshRenderer", "fields": {"materials": [{"name": "G", "shader": "standard", "color": [1, 1, 1]}]}}]})" +
         walls + "]}";
}

enum class Shown { Red, Green, Blue, Other };

Shown Classify(int r, int g, int b) {
  if (r > 200 && g < 60 && b < 60) return Shown::Red;
  if (g > 200 && r < 60 && b < 60) return Shown::Green;
  if (b > 200 && r < 60 && g < 60) return Shown::Blue;
  return Shown::Other;
}

// What the X server shows at the window's centre.
Shown OnScreen(const kerb::Window& w) {
  std::optional<uint32_t> pixel = ScreenPixel(w.nativeHandle(), w.width() / 2, w.height() / 2);
  if (!pixel) return Shown::Other;
  return Classify(static_cast<int>(*pixel >> 16 & 0xff), static_cast<int>(*pixel >> 8 & 0xff),
                  static_cast<int>(*pixel & 0xff));
}

TEST_F(LatePresentTest, TheWindowShowsWholeFramesAtMostOneBehind) {
  // The camera goes from wall to wall: red, green, blue, red, green.
  const int walls[] = {0, 1, 2, 0, 1};
  const Shown named[] = {Shown::Red, Shown::Green, Shown::Blue, Shown::Red, Shown::Green};
  for (int level : {3, 0}) {  // "Good", whose shadow maps come before the window's view; no shadows
    SCOPED_TRACE(fmt::format("quality level {}", level));
    TearDown();
    world = std::make_unique<World>();
    Open(WallsScene());
    world->Module<GraphicsWorld>().quality().SetQualityLevel(level);
    Transform& camera = world->Find("Camera")->transform();
    for (size_t k = 0; k < std::size(walls); ++k) {
      SCOPED_TRACE(fmt::format("frame {}", k));
      camera.SetPosition({(walls[k] - 1) * 10.0f, 1, 0});
      Frame drawn = Draw();
      const Rgb centre = drawn.At(160, 120);
      EXPECT_EQ(Classify(centre.r, centre.g, centre.b), named[k]) << "the frame read back is the one just drawn";
      // A software GL's frames go up late (the renderer flushes for it); a hardware GL's at once.
      const bool late = renderer->flushCount() > 0;
      if (k == 0 && late) continue;  // what was there before the first frame
      EXPECT_EQ(OnScreen(*window), late ? named[k - 1] : named[k]);
    }
    renderer->Finish();
    EXPECT_EQ(OnScreen(*window), named[std::size(named) - 1]) << "a finished frame is on the window";
  }
}

}  // namespace
}  // namespace kerb::test
