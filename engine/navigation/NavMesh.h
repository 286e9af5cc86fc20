// A baked navigation mesh and the queries the game asks of it (nearest point, path corners,
// closest edge), plus its file form. All positions are world coordinates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Result.h"

namespace kerb {

struct NavHit {
  Vec3 position;
  float distance = 0.0f;
  Vec3 normal;
  bool hit = false;
};

enum class NavPathStatus { Complete, Partial, Invalid };

const char* NavPathStatusName(NavPathStatus status);

struct NavPath {
  NavPathStatus status = NavPathStatus::Invalid;
  std::vector<Vec3> corners;  // start, turning points, end

  float Length() const;
};

// Queries reuse scratch buffers inside the mesh: call them from one thread (the main thread).
// Every query is safe on an empty mesh and on points far off it; it reports failure instead.
class NavMesh {
 public:
  // An empty mesh: every query fails.
  NavMesh();
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  bool Empty() const;
  int PolygonCount() const;
  int TileCount() const;
  // Bounds of all tiles (a little larger than the walkable area); zero when empty.
  Vec3 BoundsMin() const;
  Vec3 BoundsMax() const;
  float AgentRadius() const;
  float AgentHeight() const;
  float AgentClimb() const;

  // Half size of the box around a path end or closest-edge point in which the mesh is looked
  // for. Defaults from the agent size; not stored in the baked file.
  Vec3 PlacementExtents() const;
  void SetPlacementExtents(Vec3 halfExtents);

  // The nearest point of the mesh within maxDistance (straight-line distance) of point.
  // hit.normal is the up-facing normal of the polygon hit.
  bool SamplePosition(Vec3 point, float maxDistance, NavHit& hit) const;

  // Corners of the shortest path. Partial: the goal is not reachable and the path ends at the
  // reachable point nearest to it. Invalid (no corners): from or to is not near the mesh.
  NavPath CalculatePath(Vec3 from, Vec3 to) const;
  // The same, reusing the corner storage of path.
  void CalculatePath(Vec3 from, Vec3 to, NavPath& path) const;

  // The closest boundary edge to where point lands on the mesh: hit.position on the edge,
  // hit.distance measured on the mesh from the landing point, hit.normal horizontal, pointing
  // from the edge into the walkable area.
  bool FindClosestEdge(Vec3 point, NavHit& hit) const;

  // The baked file (see docs/navigation.md). Save fails, with a logged error, on an empty mesh
  // or when the file cannot be written. Load fails (and logs why) on a missing, foreign,
  // damaged or truncated file.
  bool Save(const std::string& path) const;
  static Result<std::unique_ptr<NavMesh>> Load(const std::string& path);
  std::vector<std::uint8_t> SaveToBytes() const;
  static Result<std::unique_ptr<NavMesh>> LoadFromBytes(const std::vector<std::uint8_t>& bytes,
                                                        const std::string& sourceName = "memory");

  static constexpr std::uint32_t kFileMagic = 0x5641'4E4B;  // "KNAV" in file byte order
  static constexpr std::uint32_t kFileVersion = 1;

 private:
  friend class NavMeshBuilder;

  // Where the tiles sit and whom they were built for.
  struct Layout {
    Vec3 origin;
    float tileWidth = 0.0f;
    float tileDepth = 0.0f;
    float agentRadius = 0.0f;
    float agentHeight = 0.0f;
    float agentClimb = 0.0f;
  };
  // Checks every tile (layout as made by the tile builder) and assembles the mesh; fails if a
  // tile is malformed or the mesh too large for 32-bit polygon references.
  static Result<std::unique_ptr<NavMesh>> FromTiles(const Layout& layout,
                                                    const std::vector<std::vector<std::uint8_t>>& tiles);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kerb
