// The static colliders' triangles the navigation mesh is built from: layers, bodies, triggers.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/navigation/StaticGeometry.h"
#include "tests/engine/physics/PhysicsTestScene.h"

namespace kerb::test {
namespace {

TEST(StaticGeometryTest, StaticCollidersOfTheLayersGiveTheTriangles) {
  World world;
  world.layers().Define("Road", 9);
  MakeGround(world)->SetLayer(9);
  MakeBox(world, "Building", {10, 5, 0}, {4, 10, 4}, 0, false);
  MakeBox(world, "Crate", {0, 5, 0}, {1, 1, 1}, 1);  // has a body: not static
  GameObject* zone = MakeBox(world, "Zone", {0, 0, 0}, {3, 3, 3}, 0, false);
  zone->GetComponent<Collider>()->isTrigger = true;
  std::vector<Vec3> v;
  std::vector<int> idx;
  std::vector<bool> walk;
  CollectStaticGeometry(world, 1u << 9, 1u << 0, v, idx, walk);
  ASSERT_EQ(idx.size() % 3, 0u);
  ASSERT_EQ(walk.size(), idx.size() / 3);
  EXPECT_EQ(std::count(walk.begin(), walk.end(), true), 200);  // the plane's 10 x 10 cells
  EXPECT_EQ(std::count(walk.begin(), walk.end(), false), 12);  // the building's box
  for (size_t t = 0; t < walk.size(); ++t) {
    Vec3 a = v[idx[3 * t]], b = v[idx[3 * t + 1]], c = v[idx[3 * t + 2]];
    Vec3 n = Cross(b - a, c - a);
    if (walk[t]) {
      EXPECT_GT(n.y, 0);  // the road faces up
      EXPECT_NEAR(a.y, 0, 1e-5f);
    } else {
      Vec3 centroid = (a + b + c) / 3.0f;
      EXPECT_GT(Dot(n, centroid - Vec3{10, 5, 0}), 0);  // box faces point out
    }
  }
  std::vector<Vec3> v2;
  std::vector<int> i2;
  std::vector<bool> w2;
  CollectStaticGeometry(world, 0, 0, v2, i2, w2);
  EXPECT_TRUE(i2.empty());
}

}  // namespace
}  // namespace kerb::test
