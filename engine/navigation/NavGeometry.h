// The triangles a navigation mesh is built from: walkable surfaces and obstacles that carve
// holes into them, in world coordinates.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Result.h"

namespace kerb {

// A solid region that carves every floor inside it: its outline seen from above (Vec2 holds
// x and z) and the heights it spans. Triangles alone are surfaces, so the floor inside a
// building box that reaches below the ground would stay walkable without one.
struct NavVolume {
  std::vector<Vec2> outline;  // a simple polygon, at least three points
  float minY = 0.0f;
  float maxY = 0.0f;
};

struct NavGeometry {
  std::vector<Vec3> vertices;
  std::vector<int> indices;    // three per triangle
  std::vector<bool> walkable;  // per triangle: true = surface to walk on, false = obstacle
  std::vector<NavVolume> solids;

  int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
  bool Empty() const { return indices.empty(); }

  // One triangle. Its front, the side that can be walked on, is the side Cross(b - a, c - a)
  // points to.
  void AddTriangle(Vec3 a, Vec3 b, Vec3 c, bool isWalkable);
  // A closed box of 8 vertices and 12 outward-facing triangles. As an obstacle every face of
  // it is unwalkable, so its top never becomes an island of its own, and it adds a solid
  // (its outline from above), so no floor inside it stays walkable either.
  void AddBox(Vec3 center, Vec3 size, bool isWalkable, Quat rotation = Quat::Identity());
  // A flat rectangle, size.x along x and size.y along z, facing up before rotation.
  void AddQuad(Vec3 center, Vec2 size, bool isWalkable = true, Quat rotation = Quat::Identity());
  // Triangles of an indexed mesh (collider shapes), all with the same kind.
  void AddMesh(const std::vector<Vec3>& meshVertices, const std::vector<int>& meshIndices,
               bool isWalkable);
  void AddSolid(NavVolume volume) { solids.push_back(std::move(volume)); }
  // A solid spanning the points' heights whose outline is their convex hull from above (for
  // closed convex shapes such as box, sphere and capsule colliders). Points with no area from
  // above add nothing; false then.
  bool AddSolidAround(const std::vector<Vec3>& points);
  void Append(const NavGeometry& other);

  // Fails with what is wrong when the arrays are inconsistent (first fault only).
  Result<void> Validate() const;
};

}  // namespace kerb
