// Textures on real frames: named textures come from the content folder's textures/ (a missing
// one is logged and the surface drawn without it), far-away fine textures are mip-mapped so they
// settle to their mean instead of shimmering, a second layer (ripples on water) is drawn over the
// main texture at its own offset, additive glows add only where opaque, and an interface image's
// texture offset (a drifting backdrop) moves and repeats its picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/graphics/GraphicsWorld.h"
#include "engine/render/PngFile.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/TempDir.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

class TexturedSurfaceTest : public WindowTest {
 protected:
  TempDir temp{"textures"};
  const fs::path& content = temp.path();

  void SetUp() override {
    WindowTest::SetUp();
    if (IsSkipped()) return;
    fs::create_directories(content / "textures");
    world = std::make_unique<World>(WorldOptions{.contentDir = content});
  }
  // Writes content/textures/NAME.png from a colour function of the pixel (top row first).
  template <class F>
  void Picture(const std::string& name, int w, int h, F colour) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Rgb c = colour(x, y);
        uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b), p[3] = 255;
      }
    Result<void> written = WritePng((content / "textures" / (name + ".png")).string(), w, h, rgba);
    ASSERT_TRUE(written) << written.error();
  }
  static std::string Camera(const std::string& pos, const std::string& rot) {
    return R"({"name": "Camera", "tag": "MainCamera", "position": )" + pos + R"(, "rotation": )" + rot +
           R"(, "components": [{"type": "Camera"}]})";
  }
  static std::string Surface(const std::string& name, const std::string& mesh, const std::string& pos,
                             const std::string& material) {
    return R"({"name": ")" + name + R"(", "position": )" + pos + R"(, "components": [{"type": "MeshFilter", "fields": {"mesh": )" +
           mesh + R"(}}, {"type": "MeshRenderer", "fields": {"materials": [)" + material + "]}}]}";
  }
  // Standard deviation of brightness over a band of the frame.
  static double Spread(const Frame& f, int y0, int y1) {
    double sum = 0, sq = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 20; x < f.width - 20; ++x) {
        double b = f.At(x, y).brightness() / 3.0;
        sum += b, sq += b * b, ++n;
      }
    double mean = sum / n;
    return std::sqrt(std::max(0.0, sq / n - mean * mean));
  }
};

TEST_F(TexturedSurfaceTest, NamedTexturesComeFromTheContentFolder) {
  Picture("Halves", 64, 64, [](int x, int) { return x < 32 ? Rgb{230, 20, 20} : Rgb{20, 20, 230}; });
  Open(R"({"objects": [)" + Camera("[0, 0, 0]", "[0, 0, 0]") + ", " +
       Surface("Sign", R"({"primitive": "Quad", "width": 2, "height": 2})", "[0, 0, 2]",
               R"({"name": "SignMat", "shader": "unlit", "texture": "Halves"})") +
       ", " + Surface("Blank", R"({"primitive": "Quad", "width": 0.5, "height": 0.5})", "[0, -0.9, 1.9]",
                      R"({"name": "BlankMat", "shader": "unlit", "texture": "NoSuchPicture"})") +
       "]}");
  Frame f = Draw(2);
  EXPECT_TRUE(Reddish(f.At(120, 150))) << f.At(120, 150);
  EXPECT_TRUE(Bluish(f.At(200, 150))) << f.At(200, 150);
  // The missing picture is said once, and its surface still drawn in the material's colour.
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "Texture 'NoSuchPicture' not loaded"));
  EXPECT_TRUE(Bright(f.At(160, 40))) << f.At(160, 40);
}

TEST_F(TexturedSurfaceTest, FarFineTexturesSettleToTheirMeanInsteadOfShimmering) {
  // Black and white pixels, 2 mm each on the ground: far away hundreds fall into one screen pixel.
  Picture("Fine", 256, 256, [](int x, int y) { return ((x + y) % 2) ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
  const std::string scene = R"({"objects": [)" + Camera("[0, 1.5, 0]", "[8, 0, 0]") + ", " +
                            Surface("Ground", R"({"primitive": "Plane", "width": 400, "depth": 400, "subdivisions": 4, "tile": 0.5})",
                                    "[0, 0, 150]", R"({"name": "GroundMat", "shader": "unlit", "texture": "Fine"})") +
                            "]}";
  // The far half of the ground (above the middle of the picture, below the horizon).
  Open(scene);
  Frame smooth = Draw(2);
  double mipmapped = Spread(smooth, 122, 142);
  TearDown();
  SetUp();
  Picture("Fine", 256, 256, [](int x, int y) { return ((x + y) % 2) ? Rgb{255, 255, 255} : Rgb{0, 0, 0}; });
  world->Module<GraphicsWorld>().materials().GetTexture("Fine")->filter = TextureFilter::Point;  // no mip-maps
  Open(scene);
  Frame raw = Draw(2);
  double pointSampled = Spread(raw, 122, 142);
  EXPECT_LT(mipmapped, 10) << "mip-mapped ground should be an even grey";
  EXPECT_GT(pointSampled, 60) << "without mip-maps the same ground is noise";
  Rgb mid = smooth.At(160, 135);
  EXPECT_NEAR(mid.brightness() / 3.0, 128, 40) << mid;
}

TEST_F(TexturedSurfaceTest, SecondLayerIsDrawnOverTheMainTextureAtItsOwnOffset) {
  Picture("Plain", 16, 16, [](int, int) { return Rgb{128, 128, 128}; });
  Picture("Split", 64, 16, [](int x, int) { return x < 32 ? Rgb{40, 40, 40} : Rgb{255, 255, 255}; });
  auto scene = [&](float offset) {
    return R"({"objects": [)" + Camera("[0, 0, 0]", "[0, 0, 0]") + ", " +
           Surface("Sea", R"({"primitive": "Quad", "width": 2, "height": 2})", "[0, 0, 1.2]",
                   R"({"name": "SeaMat", "shader": "unlit", "texture": "Plain", "textures": {"_SpecTex": {"texture": "Split", "offset": [)" +
                       std::to_string(offset) + R"(, 0]}}})") +
           "]}";
  };
  Open(scene(0));
  Frame f = Draw(2);
  // Mid grey times twice the layer: dark where the layer is dark, white where it is white.
  Rgb left = f.At(100, 120), right = f.At(220, 120);
  EXPECT_LT(left.brightness(), 150) << left;
  EXPECT_TRUE(Bright(right)) << right;
  // Half a picture along, the halves change places.
  TearDown();
  SetUp();
  Picture("Plain", 16, 16, [](int, int) { return Rgb{128, 128, 128}; });
  Picture("Split", 64, 16, [](int x, int) { return x < 32 ? Rgb{40, 40, 40} : Rgb{255, 255, 255}; });
  Open(scene(0.5f));
  f = Draw(2);
  EXPECT_TRUE(Bright(f.At(100, 120))) << f.At(100, 120);
  EXPECT_LT(f.At(220, 120).brightness(), 150) << f.At(220, 120);
}

TEST_F(TexturedSurfaceTest, AdditiveGlowAddsOnlyWhereItIsOpaque) {
  // White everywhere, opaque only in a round middle: a lamp's glow.
  std::vector<uint8_t> rgba(64 * 64 * 4, 255);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float dx = (x - 31.5f) / 32, dy = (y - 31.5f) / 32;
      rgba[(y * 64 + x) * 4 + 3] = std::sqrt(dx * dx + dy * dy) < 0.5f ? 255 : 0;
    }
  Result<void> written = WritePng((content / "textures" / "Glow.png").string(), 64, 64, rgba);
  ASSERT_TRUE(written) << written.error();
  Open(R"({"render": {"skyColor": [0.05, 0.05, 0.1]}, "objects": [)" + Camera("[0, 0, 0]", "[0, 0, 0]") + ", " +
       Surface("Glow", R"({"primitive": "Quad", "width": 2, "height": 2})", "[0, 0, 2]",
               R"({"name": "GlowMat", "shader": "additive", "color": [1, 1, 1, 1], "texture": "Glow"})") +
       "]}");
  Frame f = Draw(2);
  EXPECT_TRUE(Bright(f.Centre())) << f.Centre();
  // Inside the quad but outside the glow's round middle the sky shows through unchanged: as it
  // is beside the quad on the same row.
  Rgb corner = f.At(160 - 70, 120 + 70), beside = f.At(20, 120 + 70);
  EXPECT_NEAR(corner.brightness(), beside.brightness(), 12) << corner << " vs " << beside;
}

TEST_F(TexturedSurfaceTest, ImageTextureOffsetMovesAndRepeatsThePicture) {
  Picture("Stripe", 64, 16, [](int x, int) { return x < 32 ? Rgb{230, 20, 20} : Rgb{20, 20, 230}; });
  Open(R"({"objects": [)" + Camera("[0, 0, 0]", "[0, 0, 0]") + R"(,
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Backdrop", "components": [
        {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
        {"type": "UIImage", "fields": {"sprite": "Stripe", "material": {"name": "Drift", "shader": "unlit", "textureOffset": [0.25, 0]}}}]}]}]})");
  Frame f = Draw(2);
  // Shifted by a quarter of the picture: red from the left edge, blue across the middle, and past
  // the picture's right edge it starts again with red (clamped, the blue would run on).
  EXPECT_TRUE(Reddish(f.At(60, 120))) << f.At(60, 120);
  EXPECT_TRUE(Bluish(f.At(140, 120))) << f.At(140, 120);
  EXPECT_TRUE(Bluish(f.At(220, 120))) << f.At(220, 120);
  EXPECT_TRUE(Reddish(f.At(280, 120))) << f.At(280, 120);
}

}  // namespace
}  // namespace kerb::test
