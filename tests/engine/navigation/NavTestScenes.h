// Small scenes and geometric checks shared by the navigation tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "engine/navigation/NavMeshBuilder.h"

namespace kerb::navtest {

// Footprint of a box on the ground plane (x, z).
struct Rect {
  float minX, maxX, minZ, maxZ;
  Rect Shrunk(float by) const { return {minX + by, maxX - by, minZ + by, maxZ - by}; }
};

inline Rect Footprint(Vec3 center, Vec3 size) {
  return {center.x - size.x / 2, center.x + size.x / 2, center.z - size.z / 2,
          center.z + size.z / 2};
}

// Whether the segment a-b, seen from above, passes through the rectangle (Liang-Barsky).
inline bool SegmentCrosses(Vec3 a, Vec3 b, const Rect& r) {
  float t0 = 0.0f, t1 = 1.0f;
  const float dx = b.x - a.x, dz = b.z - a.z;
  const std::pair<float, float> sides[4] = {
      {-dx, a.x - r.minX}, {dx, r.maxX - a.x}, {-dz, a.z - r.minZ}, {dz, r.maxZ - a.z}};
  for (const auto& [p, q] : sides) {
    if (p == 0.0f) {
      if (q < 0.0f) return false;
      continue;
    }
    const float t = q / p;
    if (p < 0.0f) {
      t0 = std::max(t0, t);
    } else {
      t1 = std::min(t1, t);
    }
    if (t0 > t1) return false;
  }
  return true;
}

inline float FlatDistance(Vec3 a, Vec3 b) { return Vec2(a.x - b.x, a.z - b.z).Length(); }

// The 100 by 100 m plane centred on the origin.
inline NavGeometry Plane() {
  NavGeometry g;
  g.AddQuad({0, 0, 0}, {100, 100});
  return g;
}

constexpr Vec3 kBoxCenter{0, 2.5f, 0};
constexpr Vec3 kBoxSize{20, 5, 60};

// The plane with a 20 by 60 m, 5 m tall obstacle in the middle (x -10..10, z -30..30).
inline NavGeometry PlaneWithBox() {
  NavGeometry g = Plane();
  g.AddBox(kBoxCenter, kBoxSize, false);
  return g;
}

inline std::unique_ptr<NavMesh> BuildOrFail(const NavGeometry& g,
                                            const NavMeshSettings& s = NavMeshSettings{}) {
  Result<NavMeshBuild> r = NavMeshBuilder::Build(g, s);
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r.error().empty());
  return r ? std::move(r->mesh) : nullptr;
}

}  // namespace kerb::navtest
