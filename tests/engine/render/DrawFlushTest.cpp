// Flushing the GL every few objects while a frame is drawn (so a software rasteriser starts
// shading early) must leave the picture exactly as it was: depth, shadows, blending and the
// interface over it all come out the same, whichever objects the flushes fall between.
#include <gtest/gtest.h>

#include <Ogre.h>

#include <set>
#include <string>
#include <vector>

#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/render/DrawFlusher.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using DrawFlushTest = WindowTest;

// A sunlit ground with rows of boxes standing in each other's shadows and in front of each other,
// a glass pane across them and a smoke puff: about forty objects.
std::string CrowdedScene() {
  std::string objects = R"({"name": "Camera", "tag": "MainCamera", "position": [0, 3, -6], "rotation": [20, 0, 0],
      "components": [{"type": "Camera"}]},
    {"name": "Sun", "rotation": [50, 150, 0], "components": [{"type": "Light",
      "fields": {"type": "Directional", "intensity": 1, "shadows": "Soft"}}]},
    {"name": "Ground", "scale": [3, 1, 3], "components": [{"type": "MeshFilter", "fields": {"mesh": "Plane"}},
      {"type": "MeshRenderer", "fields": {"materials": [{"name": "G", "shader": "standard", "color": [0.8, 0.8, 0.8]}]}}]},
    {"name": "Pane", "position": [0, 1, 1], "scale": [6, 2, 0.05], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
      {"type": "MeshRenderer", "fields": {"materials": [{"name": "Glass", "shader": "transparent", "color": [0.3, 0.6, 1, 0.4]}]}}]},
    {"name": "Smoke", "position": [1, 1, 2], "components": [{"type": "ParticleSystem", "fields": {"emissionRate": 40,
      "startLifetime": 2, "startSpeed": 0.5, "startSize": 0.8, "material": {"name": "Puff", "shader": "particles/alpha"}}}]})";
  for (int row = 0; row < 6; ++row)
    for (int col = 0; col < 6; ++col) {
      const float x = -3.0f + col * 1.2f, z = row * 1.5f, h = 0.4f + 0.25f * ((row + col) % 4);
      objects += fmt::format(R"(, {{"name": "Box{}{}", "position": [{}, {}, {}], "scale": [0.6, {}, 0.6],
          "components": [{{"type": "MeshFilter", "fields": {{"mesh": "Box"}}}}, {{"type": "MeshRenderer", "fields":
          {{"materials": [{{"name": "M{}", "shader": "standard", "color": [{}, {}, {}]}}]}}}}]}})",
                             row, col, x, h / 2, z, h, (row * 6 + col) % 5, 0.2f + 0.15f * (col % 5),
                             0.9f - 0.12f * row, 0.3f + 0.1f * ((row + col) % 3));
    }
  return R"({"render": {"ambientLight": [0.2, 0.2, 0.25]}, "objects": [)" + objects + "]}";
}

TEST_F(DrawFlushTest, FlushesBetweenObjectsLeaveThePictureUnchanged) {
  struct Run {
    int every;
    Frame frame;
    int flushes = 0;
  };
  std::vector<Run> runs = {{0, {}}, {1, {}}, {7, {}}, {render::DrawFlusher::kSoftwareEvery, {}}};
  for (Run& run : runs) {
    SCOPED_TRACE(fmt::format("a flush every {} objects", run.every));
    TearDown();
    world = std::make_unique<World>();
    options.flushEvery = run.every;
    Open(CrowdedScene());
    world->Module<GraphicsWorld>().quality().SetQualityLevel(3);  // "Good": shadows on
    run.frame = Draw(4);
    run.flushes = renderer->flushCount();
    if (HasFatalFailure()) return;
  }
  // The scene is really there: boxes in many colours, lit and shadowed.
  std::set<uint32_t> colours;
  for (size_t p = 0; p + 3 < runs[0].frame.rgba.size(); p += 4)
    colours.insert(runs[0].frame.rgba[p] | runs[0].frame.rgba[p + 1] << 8 | runs[0].frame.rgba[p + 2] << 16);
  EXPECT_GT(colours.size(), 50u);
  EXPECT_EQ(runs[0].flushes, 0);
  // The shadow map and the view together draw at least the forty objects once each.
  EXPECT_GE(runs[1].flushes, 40);
  EXPECT_GE(runs[2].flushes, 40 / 7);
  EXPECT_GT(runs[3].flushes, 0);
  for (size_t i = 1; i < runs.size(); ++i) {
    SCOPED_TRACE(fmt::format("a flush every {} objects", runs[i].every));
    ASSERT_EQ(runs[i].frame.rgba.size(), runs[0].frame.rgba.size());
    EXPECT_TRUE(runs[i].frame.rgba == runs[0].frame.rgba) << "the picture changed";
  }
}

// Only a software GL gets the flushes; the renderer asks OGRE for the GL's name.
TEST(DrawFlusherTest, FlushesOnlyForASoftwareRasteriser) {
  struct Case {
    const char* device;
    int every;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", render::DrawFlusher::kSoftwareEvery},
      {"softpipe", render::DrawFlusher::kSoftwareEvery},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", 0},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", 0},
      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(render::DrawFlusher::EveryFor(c.device), c.every) << c.device;
}

}  // namespace
}  // namespace kerb::test
