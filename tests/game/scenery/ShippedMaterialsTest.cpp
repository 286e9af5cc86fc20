// The shipped materials: each file in content/materials reads without an error, and every
// texture one of them names is a picture in content/textures, so no surface draws plain.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Core.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/platform/ImageFile.h"

namespace kerb {
namespace {

TEST(ShippedMaterialsTest, EveryMaterialLoadsAndItsTexturesExist) {
  Log::Clear();
  World world;
  MaterialLibrary& lib = world.Module<GraphicsWorld>().materials();
  const std::filesystem::path content(KERBSIDE_CONTENT_DIR);
  int textured = 0;
  for (const auto& entry : std::filesystem::directory_iterator(content / "materials")) {
    if (entry.path().extension() != ".json") continue;
    const std::string name = entry.path().stem().string();
    std::shared_ptr<Material> m = lib.Find(name);
    EXPECT_NE(m, nullptr) << name << ": " << (Log::Lines().empty() ? "" : Log::Lines().back().text);
    if (!m) continue;
    for (const auto& [property, slot] : m->textures()) {
      if (!slot.texture) continue;
      ++textured;
      std::filesystem::path file = content / "textures" / (slot.texture->name() + ".png");
      Result<Image> picture = LoadImageFile(file);
      EXPECT_TRUE(picture.ok()) << name << " " << property << ": " << picture.error();
    }
  }
  EXPECT_GE(textured, 30);
}

}  // namespace
}  // namespace kerb
