// Anti-aliasing as the quality levels ask for it: the levels that smooth edges by a pass over the
// picture get it and the others do not, a slanted edge comes out blended with it and hard
// without, and the picture keeps its place and size through window changes and switches.
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/QualitySettings.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using EdgeSmoothingTest = WindowTest;

// A white square turned 30 degrees (all its edges slanted) left of the centre, on black.
std::string SlantedSquareScene() {
  return R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
      "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Square", "position": [-0.8, 0, 5], "rotation": [0, 0, 30], "scale": [1.6, 1.6, 0.2],
     "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
       {"type": "MeshRenderer", "fields": {"materials": [{"name": "White", "shader": "unlit", "color": [1, 1, 1]}]}}]}
  ]})";
}

bool Black(Rgb c) { return c.brightness() < 30; }
bool White(Rgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }
// Neither the square nor the background: what blending across an edge gives.
bool Between(Rgb c) { return !Black(c) && !White(c); }

struct Levels {
  QualitySettings& q;
  // Only the level's own smoothing on: no multisampling to blur the comparison.
  void Use(bool smooth) {
    q.SetLevels({{"Hard", 0, 0, 500, 0, 0, false}, {"Smooth", 0, 0, 500, 0, 0, false, 2, true}});
    q.SetQualityLevel(smooth ? 1 : 0);
  }
};

TEST_F(EdgeSmoothingTest, EachQualityLevelsAntiAliasingReachesTheRenderer) {
  Open(SlantedSquareScene());
  QualitySettings& q = world->Module<GraphicsWorld>().quality();
  ASSERT_GE(q.levels().size(), 6u);
  bool someSmooth = false;
  for (size_t i = 0; i < q.levels().size(); ++i) {
    const QualityLevel& level = q.levels()[i];
    SCOPED_TRACE(level.name);
    q.SetQualityLevel(static_cast<int>(i));
    Frame f = Draw();
    EXPECT_EQ(renderer->antiAliasing().smoothedEdges, level.smoothEdges);
    someSmooth = someSmooth || level.smoothEdges;
    // Whichever way it is drawn, the square is where it was.
    EXPECT_TRUE(White(f.At(160 - 48, 120))) << f.At(160 - 48, 120);
    EXPECT_TRUE(Black(f.At(300, 120))) << f.At(300, 120);
  }
  EXPECT_TRUE(someSmooth) << "the top level smooths its edges";
  EXPECT_TRUE(q.levels().back().smoothEdges);
  // The window opened without samples of its own: the game window's levels do not change that.
  EXPECT_EQ(renderer->antiAliasing().samples, 0);
}

TEST_F(EdgeSmoothingTest, SlantedEdgesAreBlendedOnlyWhenSmoothed) {
  Open(SlantedSquareScene());
  Levels levels{world->Module<GraphicsWorld>().quality()};
  levels.Use(false);
  Frame hard = Draw();
  levels.Use(true);
  Frame smooth = Draw();
  ASSERT_TRUE(renderer->antiAliasing().smoothedEdges);
  const int hardBetween = hard.Count(0, 0, 320, 240, Between);
  const int smoothBetween = smooth.Count(0, 0, 320, 240, Between);
  // Four slanted edges of about 70 pixels each: drawn hard, a pixel is the square or not.
  EXPECT_LT(hardBetween, 20);
  EXPECT_GT(smoothBetween, 150) << "hard: " << hardBetween;
  // Blending stays on the edges: the square's inside and the far background keep their colour,
  // and the square covers as much as before (half a pixel either way along its outline).
  EXPECT_TRUE(White(smooth.At(160 - 48, 120))) << smooth.At(160 - 48, 120);
  EXPECT_TRUE(Black(smooth.At(300, 200))) << smooth.At(300, 200);
  const int hardWhite = hard.Count(0, 0, 320, 240, White);
  const int smoothWhite = smooth.Count(0, 0, 320, 240, White);
  EXPECT_GT(smoothWhite, hardWhite * 8 / 10);
  EXPECT_LE(smoothWhite, hardWhite);
  // Not mirrored or shifted: the square's topmost white row is the same one.
  auto topRow = [](const Frame& f) {
    for (int y = f.height - 1; y >= 0; --y)
      if (f.Count(0, y, f.width, y + 1, White) > 0) return y;
    return -1;
  };
  EXPECT_NEAR(topRow(smooth), topRow(hard), 1);
}

TEST_F(EdgeSmoothingTest, ThePictureFollowsTheWindowAndSwitchesBackToIt) {
  Open(SlantedSquareScene());
  Levels levels{world->Module<GraphicsWorld>().quality()};
  levels.Use(true);
  Draw();
  // A new size makes the picture again; the views move onto it.
  world->Module<GraphicsWorld>().screen().SetResolution(400, 200, false);
  Frame resized = Draw(2);
  ASSERT_EQ(resized.width, 400);
  ASSERT_EQ(resized.height, 200);
  EXPECT_TRUE(renderer->antiAliasing().smoothedEdges);
  EXPECT_TRUE(White(resized.At(200 - 40, 100))) << resized.At(200 - 40, 100);
  EXPECT_TRUE(Black(resized.At(380, 100))) << resized.At(380, 100);
  EXPECT_GT(resized.Count(0, 0, 400, 200, Between), 100);
  // Off again: the views draw into the window itself, hard edges and all.
  levels.Use(false);
  Frame off = Draw();
  EXPECT_FALSE(renderer->antiAliasing().smoothedEdges);
  EXPECT_TRUE(White(off.At(200 - 40, 100))) << off.At(200 - 40, 100);
  EXPECT_LT(off.Count(0, 0, 400, 200, Between), 20);
  // And on once more, at the same size.
  levels.Use(true);
  Frame again = Draw();
  EXPECT_TRUE(White(again.At(200 - 40, 100))) << again.At(200 - 40, 100);
  EXPECT_GT(again.Count(0, 0, 400, 200, Between), 100);
}

}  // namespace
}  // namespace kerb::test
