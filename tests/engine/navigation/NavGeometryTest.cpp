// The navigation geometry helpers: boxes and quads face the right way, meshes append with
// their indices shifted, and the consistency check catches broken arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/navigation/NavGeometry.h"

namespace kerb {
namespace {

// Builds small geometries from boxes, quads, triangles and solids, then checks them by measuring
// the result instead of comparing against stored arrays. Two helpers turn a triangle number into a
// normal and a centre by going through the index array. The normal is not normalised: its
// direction comes from the order of the corners and its length is twice the triangle's area, and
// the tests use both facts. Validate runs on sound geometry as well as on arrays broken on
// purpose, so it is checked for false alarms too.
Vec3 TriangleNormal(const NavGeometry& g, int t) {
  const Vec3 a = g.vertices[g.indices[t * 3]];
  return Cross(g.vertices[g.indices[t * 3 + 1]] - a, g.vertices[g.indices[t * 3 + 2]] - a);
}

// Averages the three corners. The point lies inside the triangle, so for a box it shows on which
// side of the centre the face is.
Vec3 TriangleCentre(const NavGeometry& g, int t) {
  return (g.vertices[g.indices[t * 3]] + g.vertices[g.indices[t * 3 + 1]] +
          g.vertices[g.indices[t * 3 + 2]]) /
         3.0f;
}

// Repeats the checks unturned, turned about y alone and turned about all three axes, since a wrong
// corner order or rotation may not show on an aligned box.
TEST(NavGeometryTest, BoxIsClosedAndFacesOutward) {
  for (const Quat& rotation : {Quat::Identity(), Quat::Euler(0, 35, 0), Quat::Euler(10, 20, 30)}) {
    NavGeometry g;
    g.AddQuad({0, 0, 0}, {1, 1});  // the box's indices must start after these
    const Vec3 center{3, 1, -2}, size{2, 4, 6};
    g.AddBox(center, size, false, rotation);
    ASSERT_EQ(g.vertices.size(), 4u + 8u);
    ASSERT_EQ(g.TriangleCount(), 2 + 12);
    ASSERT_EQ(g.walkable.size(), 14u);
    EXPECT_TRUE(g.Validate().ok()) << g.Validate().error();
    int upward = 0;
    // Starts at 2 because triangles 0 and 1 are the quad's.
    for (int t = 2; t < g.TriangleCount(); ++t) {
      EXPECT_FALSE(g.walkable[t]);
      // The quad owns vertices 0 to 3. An index below 4 would mean the box was added without
      // shifting its indices.
      for (int k = 0; k < 3; ++k) EXPECT_GE(g.indices[t * 3 + k], 4);
      const Vec3 n = TriangleNormal(g, t);
      // A box is convex, so a face points outward exactly when its normal agrees with the
      // direction from the box's centre to the face.
      EXPECT_GT(Dot(n, TriangleCentre(g, t) - center), 0.0f) << "triangle " << t;
      // Every corner is half the diagonal from the centre.
      EXPECT_NEAR(Distance(g.vertices[g.indices[t * 3]], center), (size * 0.5f).Length(), 1e-4f);
      // Compares with the box's own up direction, turned along with it, so the top is found even
      // when the box is tilted. The 0.999 leaves room for rounding.
      if (Dot(n.Normalized(), rotation * Vec3::Up()) > 0.999f) ++upward;
    }
    EXPECT_EQ(upward, 2) << "two triangles make the top";
  }
}

// An obstacle box must also record a solid: its outline from above plus a bottom and top height.
// In the table, 0 outline points means no solid is expected, and an area of 0 means the area is
// not checked.
TEST(NavGeometryTest, ObstacleBoxesAddTheirSolid) {
  struct Case {
    const char* name;
    bool walkable;
    Quat rotation;
    size_t outlinePoints;
    float outlineArea;  // seen from above
  };
  const Case cases[] = {
      {"walkable box", true, Quat::Identity(), 0, 0},
      {"obstacle box", false, Quat::Identity(), 4, 8},
      {"turned about y", false, Quat::Euler(0, 40, 0), 4, 8},
      // Tipped 90 degrees about x: 2 m wide along x, 3 m deep along z.
      {"tipped over", false, Quat::Euler(90, 0, 0), 4, 6},
      {"tilted both ways", false, Quat::Euler(20, 0, 30), 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavGeometry g;
    // The box is 2 by 3 by 4, so upright it covers 2 * 4 = 8 from above, and a turn about y keeps
    // that. Tipped on its side, the height of 3 takes the place of the depth: 2 * 3 = 6. Tilted
    // about two axes, the outline becomes a hexagon.
    g.AddBox({5, 1.5f, -5}, {2, 3, 4}, c.walkable, c.rotation);
    EXPECT_EQ(g.solids.size(), c.walkable ? 0u : 1u);
    if (g.solids.empty()) continue;
    const NavVolume& v = g.solids[0];
    EXPECT_EQ(v.outline.size(), c.outlinePoints);
    float area = 0;
    for (size_t i = 0; i < v.outline.size(); ++i) {
      // Shoelace sum over the outline's edges; the modulo joins the last point to the first. The
      // sign depends on the winding, which is why the check below takes the absolute value.
      const Vec2 a = v.outline[i], b = v.outline[(i + 1) % v.outline.size()];
      area += (a.x * b.y - b.x * a.y) / 2;
    }
    if (c.outlineArea > 0) {
      EXPECT_NEAR(std::abs(area), c.outlineArea, 1e-3f);
    }
    float lowest = 1e9f, highest = -1e9f;
    for (const Vec3& p : g.vertices) {
      lowest = std::min(lowest, p.y);
      highest = std::max(highest, p.y);
    }
    // Compared exactly, without a tolerance: the solid's heights must be those of the box's own
    // vertices after rotation.
    EXPECT_EQ(v.minY, lowest);
    EXPECT_EQ(v.maxY, highest);
    EXPECT_TRUE(g.Validate().ok()) << g.Validate().error();
  }
}

// AddSolidAround must return true and add one solid when the points span an area from above, and
// otherwise return false and leave the geometry as it was.
TEST(NavGeometryTest, SolidAroundPointsIsTheirHullFromAbove) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Vec3> points;
    size_t outlinePoints;  // 0: no solid
    float minY, maxY;
  };
  // In the first row the inner point is left out of the outline, yet its height of -1 still sets
  // the bottom. In the last row only a height is not finite, and that is enough to refuse the
  // points although the outline uses just x and z.
  const Case cases[] = {
      {"square with a point inside", {{0, 0, 0}, {2, 1, 0}, {2, 3, 2}, {0, 2, 2}, {1, -1, 1}}, 4, -1, 3},
      {"upright wall, no area from above", {{0, 0, 0}, {0, 5, 0}, {3, 0, 0}, {3, 5, 0}}, 0, 0, 0},
      {"a single point", {{1, 1, 1}}, 0, 0, 0},
      {"nothing", {}, 0, 0, 0},
      {"a corner not finite", {{0, 0, 0}, {2, 0, 0}, {2, nan, 2}}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavGeometry g;
    EXPECT_EQ(g.AddSolidAround(c.points), c.outlinePoints > 0);
    EXPECT_EQ(g.solids.size(), c.outlinePoints > 0 ? 1u : 0u);
    EXPECT_TRUE(g.Empty());  // a solid adds no triangles
    if (g.solids.empty()) continue;
    EXPECT_EQ(g.solids[0].outline.size(), c.outlinePoints);
    EXPECT_EQ(g.solids[0].minY, c.minY);
    EXPECT_EQ(g.solids[0].maxY, c.maxY);
  }
}

TEST(NavGeometryTest, QuadFacesUpAndCoversItsSize) {
  NavGeometry g;
  g.AddQuad({10, 2, 5}, {4, 8}, true);
  ASSERT_EQ(g.TriangleCount(), 2);
  float area = 0;
  for (int t = 0; t < 2; ++t) {
    const Vec3 n = TriangleNormal(g, t);
    EXPECT_GT(n.y, 0.0f);
    // Half the length of the cross product is the triangle's area. The two halves must add up to 4
    // * 8 = 32, so they neither overlap nor leave a gap.
    area += n.Length() / 2;
    EXPECT_TRUE(g.walkable[t]);
  }
  EXPECT_NEAR(area, 32.0f, 1e-4f);
  for (const Vec3& v : g.vertices) {
    EXPECT_EQ(v.y, 2.0f);
    // Each vertex must be a true corner: half the width, 2, from the centre along x and half the
    // depth, 4, along z.
    EXPECT_EQ(std::abs(v.x - 10), 2.0f);
    EXPECT_EQ(std::abs(v.z - 5), 4.0f);
  }
}

TEST(NavGeometryTest, MeshesAndGeometryAppendWithShiftedIndices) {
  NavGeometry g;
  g.AddTriangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, true);
  g.AddMesh({{5, 0, 5}, {5, 0, 6}, {6, 0, 5}, {6, 0, 6}}, {0, 1, 2, 2, 1, 3}, false);
  NavGeometry other;
  other.AddTriangle({9, 0, 9}, {9, 0, 10}, {10, 0, 9}, true);
  g.Append(other);
  // The first triangle has 3 vertices, so the mesh's indices shift by 3 and 0, 1, 2, 2, 1, 3
  // become 3, 4, 5, 5, 4, 6. The mesh brings 4 more, so the appended triangle shifts by 7.
  EXPECT_EQ(g.indices, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 4, 6, 7, 8, 9}));
  EXPECT_EQ(g.walkable, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(g.vertices[7], (Vec3{9, 0, 9}));
  EXPECT_TRUE(g.solids.empty()) << "only obstacle boxes are solids";
  EXPECT_TRUE(g.Validate().ok()) << g.Validate().error();

  NavGeometry building;
  building.AddBox({0, 0, 0}, {1, 1, 1}, false);
  g.Append(building);
  ASSERT_EQ(g.solids.size(), 1u);
  EXPECT_EQ(g.solids[0].outline.size(), 4u);
  // Before this append there were 10 vertices and 12 indices, so entry 12 is the building's first
  // index moved up by 10.
  EXPECT_EQ(g.indices[12], 10 + building.indices[0]);
  EXPECT_TRUE(g.Validate().ok()) << g.Validate().error();
}

TEST(NavGeometryTest, ValidateNamesTheFault) {
  struct Case {
    const char* name;
    std::function<void(NavGeometry&)> spoil;
    const char* expected;
  };
  // Every row starts from a quad with 4 vertices, 6 indices and 2 flags. Index 5 is the last
  // corner of triangle 1, and 4 is the first vertex number that does not exist.
  const Case cases[] = {
      {"loose index", [](NavGeometry& g) { g.indices.push_back(1); }, "whole number"},
      {"missing flag", [](NavGeometry& g) { g.walkable.pop_back(); }, "1 walkable flags for 2"},
      {"extra flag", [](NavGeometry& g) { g.walkable.push_back(true); }, "3 walkable flags"},
      {"infinite vertex", [](NavGeometry& g) { g.vertices[3].x = INFINITY; }, "vertex 3"},
      {"index past the end", [](NavGeometry& g) { g.indices[5] = 4; }, "triangle 1 uses vertex 4"},
      {"solid without area",
       [](NavGeometry& g) {
         g.AddSolid({{{0, 0}, {1, 1}}, 0, 1});
       },
       "fewer than 3"},
      {"solid upside down",
       [](NavGeometry& g) {
         // The numbers after the outline are the bottom and the top, here 2 and 1. AddSolid takes
         // them as given; it is Validate that objects.
         g.AddSolid({{{0, 0}, {1, 0}, {0, 1}}, 2, 1});
       },
       "bottom above its top"},
      {"solid not finite",
       [](NavGeometry& g) {
         g.AddSolid({{{0, 0}, {NAN, 0}, {0, 1}}, 0, 1});
       },
       "solid 0 is not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavGeometry g;
    g.AddQuad({0, 0, 0}, {1, 1});
    // The quad has to pass before it is spoiled, so the failure below can only come from the
    // change.
    EXPECT_TRUE(g.Validate().ok()) << g.Validate().error();
    c.spoil(g);
    const Result<void> valid = g.Validate();
    EXPECT_FALSE(valid);
    EXPECT_NE(valid.error().find(c.expected), std::string::npos) << valid.error();
  }
}

}  // namespace
}  // namespace kerb
