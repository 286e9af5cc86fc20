// Texture identity: the id drawing caches key by is unique to each picture and stays with it.
#include <gtest/gtest.h>

#include <set>

#include "engine/graphics/Texture.h"

namespace kerb {
namespace {

TEST(TextureTest, EveryTextureHasAnIdOfItsOwnThatNoLaterOneReuses) {
  std::set<uint64_t> seen;
  for (int i = 0; i < 100; ++i) {
    // Freed at once: the next one often lies at the same address, never under the same id.
    auto t = i % 3 == 0 ? Texture::Create(2, 2) : i % 3 == 1 ? Texture::Solid({1, 0, 0, 1}) : Texture::Placeholder("P");
    EXPECT_NE(t->id(), 0u);
    EXPECT_TRUE(seen.insert(t->id()).second) << "id " << t->id() << " came back";
  }
}

TEST(TextureTest, ACopyIsAnotherPictureAndAnAssignmentAChangeOfTheSameOne) {
  Texture a(2, 2, "A");
  a.Fill({1, 0, 0, 1});
  Texture b(a);
  EXPECT_NE(b.id(), a.id());
  EXPECT_EQ(b.pixels(), a.pixels());
  EXPECT_EQ(b.name(), "A");

  Texture c(4, 4, "C");
  const uint64_t id = c.id();
  const unsigned versionBefore = c.version();
  c = a;
  EXPECT_EQ(c.id(), id) << "whoever holds it keeps the same picture";
  EXPECT_GT(c.version(), versionBefore) << "and uploads it again";
  EXPECT_GT(c.version(), a.version());
  EXPECT_EQ(c.width(), 2);
  EXPECT_EQ(c.pixels(), a.pixels());
}

}  // namespace
}  // namespace kerb
