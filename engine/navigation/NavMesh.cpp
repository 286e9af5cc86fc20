// The navigation mesh on Detour: tile checks and assembly, the queries, and the baked file.
#include "engine/navigation/NavMesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>
#include <DetourNode.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/base/Log.h"

namespace kerb {

namespace {

// A* over a city-sized mesh can touch tens of thousands of polygons; this is Detour's ceiling.
constexpr int kMaxQueryNodes = 65535;
// The longest polygon path a query can hold. A longer route is cut at this length and handled as a
// partial path.
constexpr int kMaxPathPolys = 4096;
// A 32-bit polygon reference needs at least this many bits left for the salt.
constexpr int kMaxTileAndPolyBits = 22;
// Bytes in front of the first tile: four 4-byte words and eight floats, 16 + 32 = 48. SaveToBytes
// and LoadFromBytes both depend on this layout.
constexpr size_t kFileHeaderSize = 48;
// The 64-bit checksum that closes the file.
constexpr size_t kFileTrailerSize = 8;
// Load compares the file size with this before it allocates a buffer.
constexpr size_t kMaxFileSize = size_t{1} << 30;

// Detour reads and writes this flag on every polygon; the default filter passes it.
constexpr unsigned short kWalkFlag = 1;

void ToArray(Vec3 v, float out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
Vec3 FromArray(const float* v) { return {v[0], v[1], v[2]}; }

bool Finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// FNV-1a, used to notice a damaged file. The constants and the order of xor and multiply belong to
// the file format: after a change here, files already saved would fail their check.
std::uint64_t Fnv1a64(const std::uint8_t* data, size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Bits needed to number count items, rounded up to a power of two: 5 becomes 8 and gives 3, while
// 1 gives 0.
int BitsFor(unsigned int count) { return static_cast<int>(dtIlog2(dtNextPow2(count))); }

// Copies the value out because the offset may not be aligned for T. The caller must already know
// that offset + sizeof(T) lies inside the data.
template <class T>
T ReadAt(const std::uint8_t* data, size_t offset) {
  T value;
  std::memcpy(&value, data + offset, sizeof(T));
  return value;
}

// Detour trusts tile data completely: a count or index that is off makes it read or write out
// of bounds. Everything it will follow is checked here before a tile is handed to it.
Result<void> CheckTile(const std::vector<std::uint8_t>& bytes, size_t index) {
  const auto fail = [&](const std::string& what) { return Fail(fmt::format("tile {}: {}", index, what)); };
  // Comes before the header is copied out, which would otherwise read past a short buffer.
  if (bytes.size() < sizeof(dtMeshHeader)) return fail("shorter than its header");
  // Detour takes the data size as an int.
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return fail("too large");
  }
  const std::uint8_t* data = bytes.data();
  const dtMeshHeader h = ReadAt<dtMeshHeader>(data, 0);
  if (h.magic != DT_NAVMESH_MAGIC) return fail("not tile data (bad magic)");
  if (h.version != DT_NAVMESH_VERSION) {
    return fail(fmt::format("tile format version {}, expected {}", h.version, DT_NAVMESH_VERSION));
  }
  const int dataSize = static_cast<int>(bytes.size());
  const int counts[] = {h.polyCount,       h.vertCount,      h.maxLinkCount, h.detailMeshCount,
                        h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount,
                        h.offMeshBase,     h.layer};
  // A negative number would push later offsets backwards. With each value between 0 and the tile
  // size, the block sizes computed below fit easily into 64 bits.
  for (int c : counts) {
    if (c < 0 || c > dataSize) return fail("a count in the header is out of range");
  }
  // Detour steps to neighbouring tiles with x +- 1: keep far from the int limits.
  constexpr int kFar = 1 << 24;
  if (h.x < -kFar || h.x > kFar || h.y < -kFar || h.y > kFar)
    return fail("tile position out of range");
  if (h.polyCount < 1 || h.vertCount < 3) return fail("no polygons");
  if (h.maxLinkCount < 1) return fail("no room for links");
  // Ground polygons come first and off-mesh connections fill the rest. With 10 polygons and a base
  // of 8 there must be exactly 2 connections.
  if (h.offMeshBase > h.polyCount || h.offMeshBase + h.offMeshConCount != h.polyCount) {
    return fail("off-mesh connection range does not match the polygons");
  }
  // Ground polygon i uses detail mesh i, so there must be at least one for each.
  if (h.detailMeshCount < h.offMeshBase) return fail("fewer detail meshes than polygons");
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(h.bmin[i]) || !std::isfinite(h.bmax[i]) || h.bmin[i] > h.bmax[i]) {
      return fail("bad bounds");
    }
  }
  if (!std::isfinite(h.bvQuantFactor)) return fail("bad bounding volume scale");

  // Same layout as the tile builder writes and dtNavMesh::addTile reads.
  const auto align4 = [](long long bytes) { return (bytes + 3) & ~3LL; };
  // One entry per block, in the order the blocks lie in the tile. Each is padded to a multiple of
  // 4, so 10 bytes would take 12.
  const long long sizes[] = {
      align4(sizeof(dtMeshHeader)),
      align4(static_cast<long long>(sizeof(float)) * 3 * h.vertCount),
      align4(static_cast<long long>(sizeof(dtPoly)) * h.polyCount),
      align4(static_cast<long long>(sizeof(dtLink)) * h.maxLinkCount),
      align4(static_cast<long long>(sizeof(dtPolyDetail)) * h.detailMeshCount),
      align4(static_cast<long long>(sizeof(float)) * 3 * h.detailVertCount),
      align4(4LL * h.detailTriCount),
      align4(static_cast<long long>(sizeof(dtBVNode)) * h.bvNodeCount),
      align4(static_cast<long long>(sizeof(dtOffMeshConnection)) * h.offMeshConCount),
  };
  long long offsets[10] = {0};
  // offsets[i] is where block i starts, and offsets[9] is the size of the whole tile.
  for (int i = 0; i < 9; ++i) offsets[i + 1] = offsets[i] + sizes[i];
  // The match has to be exact. From here on, an index below its header count is known to stay
  // inside its block.
  if (offsets[9] != dataSize) {
    return fail(fmt::format("{} bytes where its header needs {}", dataSize, offsets[9]));
  }
  const size_t vertsAt = offsets[1], polysAt = offsets[2], detailMeshesAt = offsets[4],
               detailVertsAt = offsets[5], detailTrisAt = offsets[6], bvAt = offsets[7],
               offMeshAt = offsets[8];

  for (int i = 0; i < h.vertCount * 3; ++i) {
    if (!std::isfinite(ReadAt<float>(data, vertsAt + i * sizeof(float)))) {
      return fail("a vertex is not finite");
    }
  }
  for (int i = 0; i < h.polyCount; ++i) {
    const dtPoly p = ReadAt<dtPoly>(data, polysAt + i * sizeof(dtPoly));
    const bool offMesh = i >= h.offMeshBase;
    const int wantType = offMesh ? DT_POLYTYPE_OFFMESH_CONNECTION : DT_POLYTYPE_GROUND;
    if (p.getType() != wantType) return fail(fmt::format("polygon {} has the wrong type", i));
    // A connection is a segment with two ends, while ground needs a triangle at least. The upper
    // limit is the fixed length of the verts and neis arrays read below.
    if (p.vertCount < (offMesh ? 2 : 3) || p.vertCount > DT_VERTS_PER_POLYGON) {
      return fail(fmt::format("polygon {} has {} vertices", i, p.vertCount));
    }
    for (int j = 0; j < p.vertCount; ++j) {
      if (p.verts[j] >= h.vertCount)
        return fail(fmt::format("polygon {} uses a missing vertex", i));
      const unsigned short nei = p.neis[j];
      // Zero means no neighbour, a value with the external flag marks a tile border, and other
      // values are the neighbour's index plus one: 5 stands for polygon 4.
      if (nei != 0 && !(nei & DT_EXT_LINK) && nei - 1 >= h.polyCount) {
        return fail(fmt::format("polygon {} links to a missing neighbour", i));
      }
    }
    // The detail checks below concern ground polygons only, as the detail meshes are matched to
    // those.
    if (offMesh) continue;
    const dtPolyDetail d = ReadAt<dtPolyDetail>(data, detailMeshesAt + i * sizeof(dtPolyDetail));
    // Added in 64 bits, because a huge base could wrap round in 32 and look valid.
    if (static_cast<long long>(d.vertBase) + d.vertCount > h.detailVertCount ||
        static_cast<long long>(d.triBase) + d.triCount > h.detailTriCount) {
      return fail(fmt::format("polygon {} has a detail mesh out of range", i));
    }
    for (int t = 0; t < d.triCount; ++t) {
      for (int k = 0; k < 3; ++k) {
        // A detail triangle takes four bytes, the first three being corners. Numbers below the
        // polygon's vertex count mean its own vertices and the following ones its detail vertices:
        // with 4 and 2 of them, 0 to 5 are valid.
        const std::uint8_t v = data[detailTrisAt + (d.triBase + t) * 4 + k];
        if (v >= p.vertCount + d.vertCount) {
          return fail(fmt::format("polygon {} has a detail triangle out of range", i));
        }
      }
    }
  }
  for (int i = 0; i < h.detailVertCount * 3; ++i) {
    if (!std::isfinite(ReadAt<float>(data, detailVertsAt + i * sizeof(float)))) {
      return fail("a detail vertex is not finite");
    }
  }
  for (int i = 0; i < h.bvNodeCount; ++i) {
    const dtBVNode n = ReadAt<dtBVNode>(data, bvAt + i * sizeof(dtBVNode));
    // A leaf holds a polygon index; an inner node holds a negated jump to the node after its
    // subtree. Node 3 with -4 jumps to 7, and landing exactly on the node count is allowed, as
    // that ends the walk.
    if (n.i >= 0 ? n.i >= h.polyCount : static_cast<long long>(i) - n.i > h.bvNodeCount) {
      return fail("the bounding volume tree points outside the tile");
    }
  }
  for (int i = 0; i < h.offMeshConCount; ++i) {
    const dtOffMeshConnection c =
        ReadAt<dtOffMeshConnection>(data, offMeshAt + i * sizeof(dtOffMeshConnection));
    if (c.poly >= h.polyCount) return fail("an off-mesh connection uses a missing polygon");
  }
  return Ok();
}

// Collects the polygon nearest to a point by straight-line distance; Detour's own nearest
// search ranks polygons under the point by height above them instead.
class NearestPolyQuery final : public dtPolyQuery {
 public:
  // Copies the point but only refers to the query, which must outlive this object.
  NearestPolyQuery(const dtNavMeshQuery& query, const float* point) : query_(query) {
    dtVcopy(point_, point);
  }
  // Detour may deliver the polygons in several batches, so the best one so far is kept in members
  // between calls.
  void process(const dtMeshTile*, dtPoly**, dtPolyRef* refs, int count) override {
    for (int i = 0; i < count; ++i) {
      float closest[3];
      if (dtStatusFailed(query_.closestPointOnPoly(refs[i], point_, closest, nullptr))) continue;
      const float d = dtVdistSqr(point_, closest);
      // A strict comparison: of two polygons equally near, the one delivered first stays.
      if (d < bestDistanceSqr_) {
        bestDistanceSqr_ = d;
        best_ = refs[i];
        dtVcopy(bestPoint_, closest);
      }
    }
  }
  // Zero when no polygon was found; BestPoint means nothing then.
  dtPolyRef Best() const { return best_; }
  const float* BestPoint() const { return bestPoint_; }

 private:
  const dtNavMeshQuery& query_;
  float point_[3];
  float bestPoint_[3] = {0, 0, 0};
  float bestDistanceSqr_ = std::numeric_limits<float>::max();
  dtPolyRef best_ = 0;
};

// Appends the bytes of a value exactly as they lie in memory, so the output has this machine's
// byte order. Use it for plain values without pointers.
struct ByteWriter {
  std::vector<std::uint8_t>& out;
  template <class T>
  void Put(const T& value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
  }
};

}  // namespace

const char* NavPathStatusName(NavPathStatus status) {
  switch (status) {
    case NavPathStatus::Complete: return "complete";
    case NavPathStatus::Partial: return "partial";
    case NavPathStatus::Invalid: return "invalid";
  }
  return "invalid";
}

float NavPath::Length() const {
  float length = 0.0f;
  // Starting at 1 gives a length of 0 for a path with no corners or just one.
  for (size_t i = 1; i < corners.size(); ++i) length += Distance(corners[i - 1], corners[i]);
  return length;
}

// Owns the Detour objects and the state that queries share. A path search writes the scratch
// buffers and the query's node pool, even when called through a const method, so two threads must
// not query one mesh at the same time.
struct NavMesh::Impl {
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  dtQueryFilter filter;
  Layout layout;
  // Half-size of the box in which CalculatePath and FindClosestEdge look for the polygon under a
  // point.
  Vec3 extents;
  Vec3 boundsMin, boundsMax;
  int polygonCount = 0;
  int tileCount = 0;
  // Scratch for path queries, sized once so a query does not allocate.
  std::vector<dtPolyRef> pathPolys = std::vector<dtPolyRef>(kMaxPathPolys);
  // Three floats per corner, with room for two corners more than there are polygons.
  std::vector<float> straight = std::vector<float>((kMaxPathPolys + 2) * 3);

  // The query goes first because it points at the mesh. Both calls accept null, so an Impl
  // abandoned halfway through FromTiles is cleaned up too.
  ~Impl() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);
  }

  // Nearest polygon to point inside the box point +- halfExtents, clipped to the mesh bounds so
  // far-off or huge coordinates never reach Detour's tile arithmetic.
  dtPolyRef Nearest(Vec3 point, Vec3 halfExtents, float* nearestOut) const {
    // Written as a negated >= so that NaN extents are refused as well.
    if (!Finite(point) || !(halfExtents.x >= 0 && halfExtents.y >= 0 && halfExtents.z >= 0)) {
      return 0;
    }
    Vec3 lo{std::max(point.x - halfExtents.x, boundsMin.x),
            std::max(point.y - halfExtents.y, boundsMin.y),
            std::max(point.z - halfExtents.z, boundsMin.z)};
    Vec3 hi{std::min(point.x + halfExtents.x, boundsMax.x),
            std::min(point.y + halfExtents.y, boundsMax.y),
            std::min(point.z + halfExtents.z, boundsMax.z)};
    // The box misses the mesh bounds altogether, so no polygon can be in it.
    if (lo.x > hi.x || lo.y > hi.y || lo.z > hi.z) return 0;
    float center[3], half[3], p[3];
    // The clipped box may no longer be centred on the point. With bounds 0 to 10, a point at 12
    // and half-extent 4, it runs from 8 to 10, centre 9 and half-size 1. Distances are still
    // measured from the point itself.
    ToArray((lo + hi) * 0.5f, center);
    ToArray((hi - lo) * 0.5f, half);
    ToArray(point, p);
    NearestPolyQuery nearest(*query, p);
    if (dtStatusFailed(query->queryPolygons(center, half, &filter, &nearest))) return 0;
    // nearestOut is written only on success, so callers must test for a zero reference before
    // using it.
    if (nearest.Best() != 0) dtVcopy(nearestOut, nearest.BestPoint());
    return nearest.Best();
  }

  // After a search that could not reach goal: Detour's partial path ends at the polygon whose
  // entry point came nearest, which can be far from the nearest reachable point. The search
  // has visited every reachable polygon (or as many as the node pool holds), so the nearest
  // point is among them; the path is then searched again up to it. polyCount and pathPolys
  // are updated, target receives the point.
  bool NearestReached(dtPolyRef startRef, const float* startPos, const float* goal, int& polyCount,
                      float* target) {
    // The end of the partial path is the first candidate, so the caller must pass a path with at
    // least one polygon.
    dtPolyRef best = pathPolys[polyCount - 1];
    if (dtStatusFailed(query->closestPointOnPoly(best, goal, target, nullptr))) return false;
    float bestDistanceSqr = dtVdistSqr(goal, target);
    const dtPolyRef partialEnd = best;
    const dtNodePool* pool = query->getNodePool();
    // Detour numbers its pool nodes from 1, with 0 meaning no node.
    for (int i = 1; pool && i <= pool->getNodeCount(); ++i) {
      const dtNode* node = pool->getNodeAtIdx(static_cast<unsigned int>(i));
      if (!node || node->id == 0 || node->id == best) continue;
      float p[3];
      if (dtStatusFailed(query->closestPointOnPoly(node->id, goal, p, nullptr))) continue;
      const float d = dtVdistSqr(goal, p);
      if (d < bestDistanceSqr) {
        bestDistanceSqr = d;
        best = node->id;
        dtVcopy(target, p);
      }
    }
    // The partial path already ends on the best polygon, so it stands as it is and only target has
    // been set.
    if (best == partialEnd) return true;
    // This search resets the node pool, so it can only run once the loop above has finished
    // reading it. It also overwrites pathPolys with the route to the new end.
    const dtStatus again = query->findPath(startRef, best, startPos, target, &filter,
                                           pathPolys.data(), &polyCount, kMaxPathPolys);
    return dtStatusSucceed(again) && polyCount > 0;
  }

  Vec3 PolyNormal(dtPolyRef ref) const {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh->getTileAndPolyByRef(ref, &tile, &poly))) return Vec3::Up();
    // Newell's method: robust for any planar-ish polygon whatever its vertex order.
    Vec3 n;
    for (int i = 0; i < poly->vertCount; ++i) {
      const Vec3 a = FromArray(&tile->verts[poly->verts[i] * 3]);
      const Vec3 b = FromArray(&tile->verts[poly->verts[(i + 1) % poly->vertCount] * 3]);
      n += Vec3{(a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y)};
    }
    // The sum points up or down depending on the winding; a floor's normal is wanted pointing up.
    if (n.y < 0) n = -n;
    const Vec3 unit = n.Normalized();
    // A polygon without area gives a zero sum and hence no direction, so Up is used.
    return unit == Vec3{} ? Vec3::Up() : unit;
  }

  // Normal of the wall segment of polygon ref nearest to edgePoint, pointing into the polygon.
  Vec3 WallNormal(dtPolyRef ref, const float* edgePoint) const {
    // Room for 32 segments, each two end points of three floats.
    float segments[6 * 32];
    int count = 0;
    // With null for the segment references Detour returns walls only and leaves out the borders
    // shared with neighbouring polygons.
    if (dtStatusFailed(query->getPolyWallSegments(ref, &filter, segments, nullptr, &count, 32))) {
      return {};
    }
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh->getTileAndPolyByRef(ref, &tile, &poly))) return {};
    // The average of the vertices lies inside the convex polygon, and so shows which side of a
    // wall is the inner one.
    Vec3 centroid;
    for (int i = 0; i < poly->vertCount; ++i)
      centroid += FromArray(&tile->verts[poly->verts[i] * 3]);
    centroid = centroid / static_cast<float>(poly->vertCount);
    float best = std::numeric_limits<float>::max();
    Vec3 normal;
    for (int i = 0; i < count; ++i) {
      const float* a = &segments[i * 6];
      const float* b = &segments[i * 6 + 3];
      float t;
      const float d = dtDistancePtSegSqr2D(edgePoint, a, b, t);
      if (d >= best) continue;
      // Perpendicular to the wall in the ground plane. A wall from (0,0,0) to (2,0,0) gives
      // (0,0,-1) once normalized, turned to +z below if the centroid lies on that side.
      Vec3 n{b[2] - a[2], 0.0f, a[0] - b[0]};
      n = n.Normalized();
      if (Dot(n, centroid - FromArray(edgePoint)) < 0) n = -n;
      best = d;
      normal = n;
    }
    // Still zero if the polygon has no wall segment.
    return normal;
  }
};

NavMesh::NavMesh() = default;
// Defined after Impl, because destroying impl_ needs the complete type.
NavMesh::~NavMesh() = default;

// impl_ is null until FromTiles creates it. The queries test Empty first and may then use impl_
// freely, while the getters answer zero without it.
bool NavMesh::Empty() const { return !impl_ || impl_->polygonCount == 0; }
int NavMesh::PolygonCount() const { return impl_ ? impl_->polygonCount : 0; }
int NavMesh::TileCount() const { return impl_ ? impl_->tileCount : 0; }
Vec3 NavMesh::BoundsMin() const { return impl_ ? impl_->boundsMin : Vec3{}; }
Vec3 NavMesh::BoundsMax() const { return impl_ ? impl_->boundsMax : Vec3{}; }
float NavMesh::AgentRadius() const { return impl_ ? impl_->layout.agentRadius : 0.0f; }
float NavMesh::AgentHeight() const { return impl_ ? impl_->layout.agentHeight : 0.0f; }
float NavMesh::AgentClimb() const { return impl_ ? impl_->layout.agentClimb : 0.0f; }
Vec3 NavMesh::PlacementExtents() const { return impl_ ? impl_->extents : Vec3{}; }

// Affects CalculatePath and FindClosestEdge; SamplePosition searches by its own maxDistance
// instead.
void NavMesh::SetPlacementExtents(Vec3 halfExtents) {
  if (!impl_) return;
  if (!Finite(halfExtents) || halfExtents.x < 0 || halfExtents.y < 0 || halfExtents.z < 0) {
    Log::Warning("navmesh: placement extents ({}, {}, {}) ignored: need finite, not negative",
                 halfExtents.x, halfExtents.y, halfExtents.z);
    return;
  }
  impl_->extents = halfExtents;
}

bool NavMesh::SamplePosition(Vec3 point, float maxDistance, NavHit& hit) const {
  hit = NavHit{};
  // The negated form also refuses NaN. An infinite distance passes and searches the whole mesh, as
  // Nearest clips its box to the bounds.
  if (Empty() || !(maxDistance >= 0.0f)) return false;
  float nearest[3];
  const dtPolyRef ref = impl_->Nearest(point, {maxDistance, maxDistance, maxDistance}, nearest);
  if (ref == 0) return false;
  // The box holds more than the sphere: a corner of it can be farther than maxDistance.
  const Vec3 position = FromArray(nearest);
  const float distance = Distance(point, position);
  // Checking one candidate is enough: it is the nearest in the box, so the others are no closer.
  // With maxDistance 1, a point off by 0.9 on two axes is in the box but about 1.27 away.
  if (distance > maxDistance) return false;
  hit.position = position;
  hit.distance = distance;
  hit.normal = impl_->PolyNormal(ref);
  hit.hit = true;
  return true;
}

NavPath NavMesh::CalculatePath(Vec3 from, Vec3 to) const {
  NavPath path;
  CalculatePath(from, to, path);
  return path;
}

void NavMesh::CalculatePath(Vec3 from, Vec3 to, NavPath& path) const {
  // Reset before anything can fail, so each early return leaves an invalid path without corners.
  // Clearing keeps the vector's storage, so a caller that reuses a path saves allocations.
  path.status = NavPathStatus::Invalid;
  path.corners.clear();
  if (Empty()) return;
  Impl& m = *impl_;
  float startPos[3], endPos[3];
  const dtPolyRef startRef = m.Nearest(from, m.extents, startPos);
  const dtPolyRef endRef = m.Nearest(to, m.extents, endPos);
  // Both ends must lie near the mesh; a point too far off makes the path invalid, not partial.
  if (startRef == 0 || endRef == 0) return;

  int polyCount = 0;
  const dtStatus found = m.query->findPath(startRef, endRef, startPos, endPos, &m.filter,
                                           m.pathPolys.data(), &polyCount, kMaxPathPolys);
  if (dtStatusFailed(found) || polyCount == 0) return;
  // Detour marks unreachable goals, exhausted node pools and full buffers alike as partial;
  // in each case the path ends on the last polygon it got to.
  const bool partial =
      dtStatusDetail(found, DT_PARTIAL_RESULT) || m.pathPolys[polyCount - 1] != endRef;
  float target[3];
  dtVcopy(target, endPos);
  // Moves target to the reachable point nearest the goal and may replace the polygons in
  // pathPolys, so it has to run before the corners are worked out.
  if (partial && !m.NearestReached(startRef, startPos, endPos, polyCount, target)) return;
  int cornerCount = 0;
  const dtStatus straight =
      m.query->findStraightPath(startPos, target, m.pathPolys.data(), polyCount, m.straight.data(),
                                nullptr, nullptr, &cornerCount, kMaxPathPolys + 2, 0);
  if (dtStatusFailed(straight) || cornerCount == 0) return;
  path.corners.reserve(cornerCount);
  // Copied out because the next query reuses the buffer.
  for (int i = 0; i < cornerCount; ++i) path.corners.push_back(FromArray(&m.straight[i * 3]));
  // Set last, so Complete and Partial always come with corners.
  path.status = partial ? NavPathStatus::Partial : NavPathStatus::Complete;
}

bool NavMesh::FindClosestEdge(Vec3 point, NavHit& hit) const {
  hit = NavHit{};
  if (Empty()) return false;
  Impl& m = *impl_;
  float start[3];
  const dtPolyRef ref = m.Nearest(point, m.extents, start);
  if (ref == 0) return false;
  // Any wall of the mesh is within its diagonal; Detour shrinks the search as it finds walls.
  const float radius = Distance(m.boundsMin, m.boundsMax) + 1.0f;
  // Detour writes edge only when it meets a wall, so a NaN still there afterwards means that none
  // was found, even though the call succeeded.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  float distance = nan;
  float edge[3] = {nan, nan, nan};
  float rayNormal[3];
  const dtStatus status =
      m.query->findDistanceToWall(ref, start, radius, &m.filter, &distance, edge, rayNormal);
  if (dtStatusFailed(status) || !std::isfinite(edge[0]) || !(distance < radius)) return false;
  // Points from the wall towards the inside of the mesh, flattened so that it has no vertical
  // part.
  Vec3 normal = FromArray(start) - FromArray(edge);
  normal.y = 0.0f;
  // Standing on the edge leaves no direction between the two points: take the edge's own.
  normal = normal.Length() > 1e-4f ? normal.Normalized() : m.WallNormal(ref, edge);
  hit.position = FromArray(edge);
  // Measured from start, the point's place on the mesh, and not from the point passed in.
  hit.distance = distance;
  hit.normal = normal;
  hit.hit = true;
  return true;
}

// Checks all tiles before creating any Detour object, then copies them in one by one. A failure at
// a later step returns an error, and the half-built mesh is freed with its unique_ptr.
Result<std::unique_ptr<NavMesh>> NavMesh::FromTiles(const Layout& layout,
                                                    const std::vector<std::vector<std::uint8_t>>& tiles) {
  const auto fail = [](const std::string& text) -> Error { return Fail(text); };
  if (tiles.empty()) return fail("no tiles");
  if (!Finite(layout.origin) || !(layout.tileWidth > 0) || !(layout.tileDepth > 0) ||
      !std::isfinite(layout.tileWidth) || !std::isfinite(layout.tileDepth)) {
    return fail("bad tile layout");
  }
  int maxPolys = 1;
  for (size_t i = 0; i < tiles.size(); ++i) {
    if (Result<void> checked = CheckTile(tiles[i], i); !checked) return checked.failure();
    // The header can be read here because CheckTile has just accepted it. The largest tile sets
    // the polygon limit for the whole mesh.
    maxPolys = std::max(maxPolys, ReadAt<dtMeshHeader>(tiles[i].data(), 0).polyCount);
  }
  const int tileBits = BitsFor(static_cast<unsigned int>(tiles.size()));
  const int polyBits = BitsFor(static_cast<unsigned int>(maxPolys));
  // A reference holds tile number, polygon number and salt together. 1000 tiles take 10 bits and
  // 3000 polygons 12, which just fits the 22; 5000 polygons would take 13 and be refused.
  if (tileBits + polyBits > kMaxTileAndPolyBits) {
    return fail(fmt::format(
        "{} tiles of up to {} polygons do not fit 32-bit polygon references; use larger cells "
        "or a different tile size",
        tiles.size(), maxPolys));
  }

  auto navMesh = std::unique_ptr<NavMesh>(new NavMesh());
  navMesh->impl_ = std::make_unique<Impl>();
  Impl& m = *navMesh->impl_;
  m.layout = layout;
  m.mesh = dtAllocNavMesh();
  m.query = dtAllocNavMeshQuery();
  if (!m.mesh || !m.query) return fail("out of memory");
  dtNavMeshParams params{};
  ToArray(layout.origin, params.orig);
  params.tileWidth = layout.tileWidth;
  // Detour calls a tile's extent along z its height.
  params.tileHeight = layout.tileDepth;
  params.maxTiles = static_cast<int>(tiles.size());
  params.maxPolys = maxPolys;
  if (dtStatusFailed(m.mesh->init(&params))) return fail("Detour refused the tile layout");

  // Starts inside out, with the minimum above the maximum, so the first tile replaces both.
  m.boundsMin = Vec3{1, 1, 1} * std::numeric_limits<float>::max();
  m.boundsMax = -m.boundsMin;
  for (size_t i = 0; i < tiles.size(); ++i) {
    const int size = static_cast<int>(tiles[i].size());
    // The mesh will release this copy itself, using Detour's own allocator, so the memory has to
    // come from dtAlloc.
    auto* data = static_cast<unsigned char*>(dtAlloc(size, DT_ALLOC_PERM));
    if (!data) return fail("out of memory");
    std::memcpy(data, tiles[i].data(), size);
    // With DT_TILE_FREE_DATA the mesh owns the data once the tile has been added.
    const dtStatus added = m.mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr);
    if (dtStatusFailed(added)) {
      // A refused tile was not taken over by the mesh, so its data is still ours to free.
      dtFree(data);
      const dtMeshHeader h = ReadAt<dtMeshHeader>(tiles[i].data(), 0);
      return fail(dtStatusDetail(added, DT_ALREADY_OCCUPIED)
                      ? fmt::format("tile {}: a second tile at ({}, {})", i, h.x, h.y)
                      : fmt::format("tile {}: Detour refused it", i));
    }
    const dtMeshHeader h = ReadAt<dtMeshHeader>(tiles[i].data(), 0);
    // Includes off-mesh connections, which Detour counts as polygons.
    m.polygonCount += h.polyCount;
    m.boundsMin = Vec3{std::min(m.boundsMin.x, h.bmin[0]), std::min(m.boundsMin.y, h.bmin[1]),
                       std::min(m.boundsMin.z, h.bmin[2])};
    m.boundsMax = Vec3{std::max(m.boundsMax.x, h.bmax[0]), std::max(m.boundsMax.y, h.bmax[1]),
                       std::max(m.boundsMax.z, h.bmax[2])};
  }
  m.tileCount = static_cast<int>(tiles.size());
  if (dtStatusFailed(m.query->init(m.mesh, kMaxQueryNodes))) return fail("out of memory");
  // Polygons without this flag are invisible to queries that use the filter.
  m.filter.setIncludeFlags(kWalkFlag);
  // The default search box is at least 1 unit to each side: an agent radius of 0.4 gives 1, and
  // 0.6 gives 1.2.
  const float across = std::max(1.0f, 2.0f * layout.agentRadius);
  m.extents = {across, std::max(1.0f, layout.agentHeight), across};
  return navMesh;
}

// Writes header, tiles and checksum in exactly the order LoadFromBytes reads them; a change to one
// needs the same change to the other and a new format version. An empty mesh gives no bytes.
std::vector<std::uint8_t> NavMesh::SaveToBytes() const {
  std::vector<std::uint8_t> out;
  if (Empty()) return out;
  const Impl& m = *impl_;
  const dtNavMesh& mesh = *m.mesh;
  std::vector<const dtMeshTile*> tiles;
  for (int i = 0; i < mesh.getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh.getTile(i);
    // Slots of the tile table that hold no tile have no header and are skipped.
    if (tile && tile->header && tile->dataSize > 0) tiles.push_back(tile);
  }
  ByteWriter w{out};
  w.Put(kFileMagic);
  w.Put(kFileVersion);
  // Tiles are stored as raw Detour structures, so the file also records which tile version they
  // follow.
  w.Put(static_cast<std::uint32_t>(DT_NAVMESH_VERSION));
  w.Put(static_cast<std::uint32_t>(tiles.size()));
  // These land at offsets 16 to 44, four bytes apart, where the loader looks for them.
  const float header[] = {m.layout.origin.x,    m.layout.origin.y,  m.layout.origin.z,
                          m.layout.tileWidth,   m.layout.tileDepth, m.layout.agentRadius,
                          m.layout.agentHeight, m.layout.agentClimb};
  for (float f : header) w.Put(f);
  for (const dtMeshTile* tile : tiles) {
    // The length in front lets the loader find the next tile without reading this one.
    w.Put(static_cast<std::uint32_t>(tile->dataSize));
    out.insert(out.end(), tile->data, tile->data + tile->dataSize);
  }
  // The hash is computed before Put appends it, so it covers everything in the file except itself.
  w.Put(Fnv1a64(out.data(), out.size()));
  return out;
}

bool NavMesh::Save(const std::string& path) const {
  if (Empty()) {
    Log::Error("navmesh: cannot save an empty navigation mesh to '{}'", path);
    return false;
  }
  const std::vector<std::uint8_t> bytes = SaveToBytes();
  // Write beside the target and rename, so a failed write never leaves half a file behind.
  const std::string temp = path + ".tmp";
  {
    // The stream closes at the end of this block, so the file is no longer open when it is
    // renamed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (out)
      out.write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      Log::Error("navmesh: cannot write '{}'", temp);
      std::error_code ignored;
      std::filesystem::remove(temp, ignored);
      return false;
    }
  }
  std::error_code ec;
  // Replaces a file already at path, so readers find either the old content or the new.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    Log::Error("navmesh: cannot write '{}': {}", path, ec.message());
    // The message is logged first because this call overwrites ec.
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

Result<std::unique_ptr<NavMesh>> NavMesh::LoadFromBytes(const std::vector<std::uint8_t>& bytes,
                                                        const std::string& sourceName) {
  // Logs the failure as well as returning it, with the source's name in both.
  const auto fail = [&](const std::string& what) -> Error {
    const std::string text = fmt::format("navmesh file '{}': {}", sourceName, what);
    Log::Error("{}", text);
    return Fail(text, sourceName);
  };
  const size_t size = bytes.size();
  // Eight bytes cover the magic and the version. Those are judged before the full length, so
  // another kind of file or format is reported as such and not as truncated.
  if (size < 8) return fail(fmt::format("too short to be a navigation mesh ({} bytes)", size));
  const std::uint8_t* data = bytes.data();
  if (ReadAt<std::uint32_t>(data, 0) != kFileMagic) return fail("not a navigation mesh file");
  const std::uint32_t version = ReadAt<std::uint32_t>(data, 4);
  if (version != kFileVersion) {
    return fail(fmt::format("format version {}, this build reads {}", version, kFileVersion));
  }
  if (size < kFileHeaderSize + kFileTrailerSize) {
    return fail(fmt::format("truncated ({} bytes)", size));
  }
  // Checked before the remaining header fields are used, so damage is reported as damage and not
  // as a strange value.
  if (Fnv1a64(data, size - kFileTrailerSize) !=
      ReadAt<std::uint64_t>(data, size - kFileTrailerSize)) {
    return fail("checksum mismatch: the file is damaged or truncated");
  }
  const std::uint32_t tileVersion = ReadAt<std::uint32_t>(data, 8);
  if (tileVersion != static_cast<std::uint32_t>(DT_NAVMESH_VERSION)) {
    return fail(fmt::format("tile format version {}, this build reads {}", tileVersion,
                            DT_NAVMESH_VERSION));
  }
  const std::uint32_t tileCount = ReadAt<std::uint32_t>(data, 12);
  Layout layout;
  layout.origin = {ReadAt<float>(data, 16), ReadAt<float>(data, 20), ReadAt<float>(data, 24)};
  layout.tileWidth = ReadAt<float>(data, 28);
  layout.tileDepth = ReadAt<float>(data, 32);
  layout.agentRadius = ReadAt<float>(data, 36);
  layout.agentHeight = ReadAt<float>(data, 40);
  layout.agentClimb = ReadAt<float>(data, 44);
  // Only the agent sizes are tested here; FromTiles checks the origin and the tile size.
  if (!std::isfinite(layout.agentRadius) || !std::isfinite(layout.agentHeight) ||
      !std::isfinite(layout.agentClimb)) {
    return fail("bad agent size");
  }
  const size_t end = size - kFileTrailerSize;
  // Each tile needs at least its 4-byte length, so 100 bytes between header and checksum allow 25
  // tiles at most. This bounds the vector allocated next.
  if (tileCount == 0 || tileCount > (end - kFileHeaderSize) / 4) {
    return fail(fmt::format("bad tile count {}", tileCount));
  }
  std::vector<std::vector<std::uint8_t>> tiles(tileCount);
  size_t at = kFileHeaderSize;
  for (std::uint32_t i = 0; i < tileCount; ++i) {
    // at never passes end, so the subtraction cannot wrap, whereas adding an unchecked size to at
    // might.
    if (end - at < 4) return fail(fmt::format("tile {} is missing", i));
    const std::uint32_t tileSize = ReadAt<std::uint32_t>(data, at);
    at += 4;
    if (tileSize > end - at) return fail(fmt::format("tile {} runs past the end", i));
    tiles[i].assign(data + at, data + at + tileSize);
    at += tileSize;
  }
  // The tiles must fill the space exactly; leftover bytes mean the count or a length is wrong.
  if (at != end) return fail(fmt::format("{} unexpected bytes after the tiles", end - at));
  Result<std::unique_ptr<NavMesh>> mesh = FromTiles(layout, tiles);
  // Wrapped again so that the message names the file and reaches the log; FromTiles itself only
  // returns its error.
  if (!mesh) return fail(mesh.error());
  return mesh;
}

Result<std::unique_ptr<NavMesh>> NavMesh::Load(const std::string& path) {
  const auto fail = [&](const std::string& what) -> Error {
    const std::string text = fmt::format("navmesh file '{}': {}", path, what);
    Log::Error("{}", text);
    return Fail(text, path);
  };
  std::error_code ec;
  // The error_code form reports a missing file through ec instead of throwing.
  const auto fileSize = std::filesystem::file_size(path, ec);
  if (ec) return fail(fmt::format("cannot open: {}", ec.message()));
  if (fileSize > kMaxFileSize) return fail(fmt::format("too large ({} bytes)", fileSize));
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot open");
  std::vector<std::uint8_t> bytes(static_cast<size_t>(fileSize));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Fewer bytes than the size promised, for example because the file shrank after it was measured.
  if (in.gcount() != static_cast<std::streamsize>(bytes.size())) return fail("cannot read");
  // Failures from here on are logged by LoadFromBytes, so they are not logged a second time.
  return LoadFromBytes(bytes, path);
}

}  // namespace kerb
