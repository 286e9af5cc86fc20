// The texture generator: the same seed gives the same pixels, the shipped PNGs are what the
// generator makes now, noise textures repeat without a seam, and the look's measures hold
// (asphalt 0.12-0.20 grey, kerbs lighter than asphalt and paving, grass green, decals clear
// around their shapes).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/platform/ImageFile.h"
#include "tools/TextureGenerator.h"

namespace kerb::texgen {
namespace {

constexpr uint32_t kShippedSeed = 14;  // texture_gen's default

const TextureRecipe& RecipeFor(const std::vector<TextureRecipe>& all, const std::string& name) {
  for (const TextureRecipe& t : all)
    if (t.name == name) return t;
  throw std::runtime_error("no texture " + name);
}

Picture Make(const std::string& name) {
  static const auto all = AllTextures();
  return RecipeFor(all, name).make(SeedFor(name, kShippedSeed));
}

Rgba Mean(const Picture& p) {
  Rgba m{0, 0, 0, 0};
  for (const Rgba& c : p.px) m.r += c.r, m.g += c.g, m.b += c.b, m.a += c.a;
  float n = static_cast<float>(p.px.size());
  return {m.r / n, m.g / n, m.b / n, m.a / n};
}

float Luma(Rgba c) { return (c.r + c.g + c.b) / 3; }

TEST(TextureGeneratorTest, TheSameSeedGivesTheSamePixels) {
  // Noise, shapes with worn paint, and a facade: each kind of drawing once.
  const auto all = AllTextures();
  for (const char* name : {"Asphalt", "Arrow", "FacadeBrick", "Skyline"}) {
    const TextureRecipe& t = RecipeFor(all, name);
    EXPECT_EQ(t.make(SeedFor(t.name, 7)).Bytes(), t.make(SeedFor(t.name, 7)).Bytes()) << t.name;
  }
  EXPECT_NE(Asphalt(SeedFor("Asphalt", 7)).Bytes(), Asphalt(SeedFor("Asphalt", 8)).Bytes());
}

TEST(TextureGeneratorTest, ShippedPicturesAreWhatTheGeneratorMakes) {
  // A stale picture means content/textures was not regenerated: run build/tools/texture_gen.
  const std::filesystem::path folder = std::filesystem::path(KERBSIDE_CONTENT_DIR) / "textures";
  for (const TextureRecipe& t : AllTextures()) {
    SCOPED_TRACE(t.name);
    Result<Image> file = LoadImageFile(folder / (t.name + ".png"));
    EXPECT_TRUE(file.ok()) << file.error();
    if (!file.ok()) continue;
    Picture p = t.make(SeedFor(t.name, kShippedSeed));
    EXPECT_EQ(file->width, p.width);
    EXPECT_EQ(file->height, p.height);
    if (file->width != p.width || file->height != p.height) continue;
    std::vector<uint8_t> bytes = p.Bytes();
    const int ch = p.alpha ? 4 : 3;
    int worst = 0;
    for (size_t i = 0; i < p.px.size(); ++i)
      for (int c = 0; c < ch; ++c)
        worst = std::max(worst, std::abs(int(file->rgba[i * 4 + c]) - int(bytes[i * ch + c])));
    // One step of rounding at most (another compiler's floating point may differ by a hair).
    EXPECT_LE(worst, 1);
  }
}

TEST(TextureGeneratorTest, NoiseTexturesRepeatWithoutASeam) {
  for (const char* name : {"Asphalt", "Grass", "Gravel", "Roof", "Water", "WaterRipples", "Foliage", "Concrete"}) {
    Picture p = Make(name);
    // Across the seam (last column to first) the picture changes no more than between any two
    // neighbouring columns inside it.
    auto columnStep = [&](int a, int b) {
      double d = 0;
      for (int y = 0; y < p.height; ++y) d += std::abs(Luma(p.At(a, y)) - Luma(p.At(b, y)));
      return d / p.height;
    };
    auto rowStep = [&](int a, int b) {
      double d = 0;
      for (int x = 0; x < p.width; ++x) d += std::abs(Luma(p.At(x, a)) - Luma(p.At(x, b)));
      return d / p.width;
    };
    double inside = 0, insideRows = 0;
    for (int i = 1; i < 9; ++i) inside += columnStep(i * p.width / 10, i * p.width / 10 + 1) / 8;
    for (int i = 1; i < 9; ++i) insideRows += rowStep(i * p.height / 10, i * p.height / 10 + 1) / 8;
    // Concrete has its joint on the edge on purpose: compare one pixel in.
    int edge = std::string(name) == "Concrete" ? 1 : 0;
    EXPECT_LT(columnStep(p.width - 1, edge), 2.0 * inside + 0.01) << name;
    EXPECT_LT(rowStep(p.height - 1, edge), 2.0 * insideRows + 0.01) << name;
  }
}

TEST(TextureGeneratorTest, TheLooksMeasuresHold) {
  float asphalt = Luma(Mean(Make("Asphalt")));
  EXPECT_GE(asphalt, 0.12f);
  EXPECT_LE(asphalt, 0.20f);
  // Fine noise, not a flat colour.
  Picture a = Make("Asphalt");
  double var = 0;
  for (const Rgba& c : a.px) var += (Luma(c) - asphalt) * (Luma(c) - asphalt);
  EXPECT_GT(std::sqrt(var / a.px.size()), 0.01);
  float kerb = Luma(Mean(Make("KerbStone"))), paving = Luma(Mean(Make("Paving")));
  EXPECT_GT(kerb, paving);
  EXPECT_GT(paving, asphalt);
  EXPECT_GT(Luma(Mean(Make("PaintWhite"))), 0.8f);
  Rgba grass = Mean(Make("Grass"));
  EXPECT_GT(grass.g, 1.5f * grass.r);
  EXPECT_GT(grass.g, 1.5f * grass.b);
  Rgba yellow = Mean(Make("PaintYellow"));
  EXPECT_GT(yellow.r, 2 * yellow.b);
}

TEST(TextureGeneratorTest, DecalsAreClearAroundTheirShapes) {
  for (const char* name : {"Arrow", "SymbolCar", "SymbolBus", "SymbolTruck", "Digits", "Flare"}) {
    Picture p = Make(name);
    ASSERT_TRUE(p.alpha) << name;
    for (auto [x, y] : {std::pair{0, 0}, {p.width - 1, 0}, {0, p.height - 1}, {p.width - 1, p.height - 1}})
      EXPECT_LT(p.At(x, y).a, 0.05f) << name << " corner " << x << "," << y;
    float coverage = Mean(p).a;
    EXPECT_GT(coverage, 0.05f) << name;
    EXPECT_LT(coverage, 0.8f) << name;
  }
  // The arrow points to the top of the picture: its head (wide) is above its tail (narrow).
  Picture arrow = Make("Arrow");
  auto width = [&](int y) {
    int n = 0;
    for (int x = 0; x < arrow.width; ++x) n += arrow.At(x, y).a > 0.5f;
    return n;
  };
  EXPECT_GT(width(arrow.height * 35 / 100), 2 * width(arrow.height * 70 / 100));
}

}  // namespace
}  // namespace kerb::texgen
