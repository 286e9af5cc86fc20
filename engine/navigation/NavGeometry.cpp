// Building blocks for navigation geometry and its consistency check.
#include "engine/navigation/NavGeometry.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kerb {

namespace {

// Collects triangles and solids into shared arrays for the navigation bake. Each method that adds
// triangles takes the current vertex count as its base, offsets its indices by it and adds one
// walkable flag per triangle, which keeps the arrays in step. An obstacle box and AddSolidAround
// also add a solid, outlined by the convex hull of its points seen from above. The triangle
// methods accept what they are given; Validate checks the finished arrays.
float Turn(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull of points (monotone chain), counter-clockwise.
std::vector<Vec2> ConvexHull(std::vector<Vec2> points) {
  // The chains below rely on points running left to right, with ties ordered by y.
  std::sort(points.begin(), points.end(),
            [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  if (points.size() < 3) return points;
  // Each point can be in the lower and the upper chain until the final trim, hence twice the room.
  std::vector<Vec2> hull(points.size() * 2);
  size_t k = 0;
  // Lower chain: the last point goes while it makes a right turn or lies on the line. For (0,0),
  // (1,0), (2,0) Turn is 0, so (1,0) is dropped.
  for (size_t i = 0; i < points.size(); ++i) {
    while (k >= 2 && Turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // Upper chain, walking back from the last point; lower stops it from removing points of the
  // finished lower chain.
  for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && Turn(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
    hull[k++] = points[i];
  }
  // The walk ends on the starting point again, so the repeat is cut. Points all on one line come
  // out as two, which callers recognise as no area.
  hull.resize(k - 1);
  return hull;
}

}  // namespace

void NavGeometry::AddTriangle(Vec3 a, Vec3 b, Vec3 c, bool isWalkable) {
  const int base = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), {a, b, c});
  indices.insert(indices.end(), {base, base + 1, base + 2});
  walkable.push_back(isWalkable);
}

void NavGeometry::AddBox(Vec3 center, Vec3 size, bool isWalkable, Quat rotation) {
  const Vec3 h = size * 0.5f;
  const int base = static_cast<int>(vertices.size());
  // Corner i has x from bit 0, y from bit 1, z from bit 2.
  for (int i = 0; i < 8; ++i) {
    // Corner 6 is binary 110, so it lies at -x, +y, +z.
    Vec3 local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
    vertices.push_back(center + rotation * local);
  }
  // Each face as a quad (a, b, c, d) counter-clockwise seen from outside.
  static constexpr int kFaces[6][4] = {
      {2, 6, 7, 3},  // top (+y)
      {0, 1, 5, 4},  // bottom (-y)
      {1, 3, 7, 5},  // +x
      {0, 4, 6, 2},  // -x
      {4, 5, 7, 6},  // +z
      {0, 2, 3, 1},  // -z
  };
  for (const auto& f : kFaces) {
    // The quad is split along its a-c diagonal: the top face gives triangles 2, 6, 7 and 2, 7, 3,
    // both facing up.
    indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
    indices.insert(indices.end(), {base + f[0], base + f[2], base + f[3]});
    walkable.push_back(isWalkable);
    walkable.push_back(isWalkable);
  }
  // A walkable box gets no solid, since a solid carves the floors inside it.
  if (isWalkable) return;
  NavVolume solid;
  std::vector<Vec2> corners;
  // Taken from the placed corners, because a rotation can make any of them the lowest or highest.
  solid.minY = solid.maxY = vertices[base].y;
  for (int i = base; i < base + 8; ++i) {
    corners.push_back({vertices[i].x, vertices[i].z});
    solid.minY = std::min(solid.minY, vertices[i].y);
    solid.maxY = std::max(solid.maxY, vertices[i].y);
  }
  solid.outline = ConvexHull(std::move(corners));
  // A box flat in some direction has no area from above and carves nothing.
  if (solid.outline.size() >= 3) solids.push_back(std::move(solid));
}

bool NavGeometry::AddSolidAround(const std::vector<Vec3>& points) {
  if (points.empty()) return false;
  NavVolume solid;
  std::vector<Vec2> flat;
  flat.reserve(points.size());
  solid.minY = solid.maxY = points[0].y;
  for (const Vec3& p : points) {
    // Checked before sorting, as NaN would break the ordering std::sort needs. Returning here
    // leaves the geometry unchanged.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
    flat.push_back({p.x, p.z});
    solid.minY = std::min(solid.minY, p.y);
    solid.maxY = std::max(solid.maxY, p.y);
  }
  solid.outline = ConvexHull(std::move(flat));
  if (solid.outline.size() < 3) return false;
  solids.push_back(std::move(solid));
  return true;
}

void NavGeometry::AddQuad(Vec3 center, Vec2 size, bool isWalkable, Quat rotation) {
  const float hx = size.x * 0.5f, hz = size.y * 0.5f;
  const int base = static_cast<int>(vertices.size());
  // This order makes both triangles face +y before the rotation is applied.
  const Vec3 corners[4] = {{-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz}};
  for (const Vec3& c : corners) vertices.push_back(center + rotation * c);
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  walkable.push_back(isWalkable);
  walkable.push_back(isWalkable);
}

void NavGeometry::AddMesh(const std::vector<Vec3>& meshVertices,
                          const std::vector<int>& meshIndices, bool isWalkable) {
  const int base = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), meshVertices.begin(), meshVertices.end());
  // With 8 vertices already stored, mesh index 0 becomes 8.
  for (int i : meshIndices) indices.push_back(base + i);
  // Indices left over after the last full triangle get no flag, and Validate then reports the
  // mismatch.
  walkable.insert(walkable.end(), meshIndices.size() / 3, isWalkable);
}

void NavGeometry::Append(const NavGeometry& other) {
  const int base = static_cast<int>(vertices.size());
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (int i : other.indices) indices.push_back(base + i);
  walkable.insert(walkable.end(), other.walkable.begin(), other.walkable.end());
  // Solids hold coordinates rather than indices, so they need no offset.
  solids.insert(solids.end(), other.solids.begin(), other.solids.end());
}

Result<void> NavGeometry::Validate() const {
  // Comes first because the triangle counts below divide by three.
  if (indices.size() % 3 != 0) {
    return Fail(fmt::format("{} indices is not a whole number of triangles", indices.size()));
  }
  if (walkable.size() != indices.size() / 3) {
    return Fail(fmt::format("{} walkable flags for {} triangles", walkable.size(), indices.size() / 3));
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    const Vec3& v = vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      return Fail(fmt::format("vertex {} is not finite", i));
    }
  }
  const int count = static_cast<int>(vertices.size());
  for (size_t i = 0; i < indices.size(); ++i) {
    if (indices[i] < 0 || indices[i] >= count) {
      return Fail(fmt::format("triangle {} uses vertex {} of {}", i / 3, indices[i], count));
    }
  }
  for (size_t i = 0; i < solids.size(); ++i) {
    const NavVolume& v = solids[i];
    if (v.outline.size() < 3) return Fail(fmt::format("solid {} has fewer than 3 outline points", i));
    bool finite = std::isfinite(v.minY) && std::isfinite(v.maxY);
    for (Vec2 p : v.outline) finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
    if (!finite) return Fail(fmt::format("solid {} is not finite", i));
    if (v.minY > v.maxY) return Fail(fmt::format("solid {} has its bottom above its top", i));
  }
  return Ok();
}

}  // namespace kerb
