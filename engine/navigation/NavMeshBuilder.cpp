// The Recast side of the navigation mesh: one voxel pipeline per tile, tiles on worker
// threads, the results handed to NavMesh in a fixed order.
#include "engine/navigation/NavMeshBuilder.h"

#include <DetourAlloc.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "engine/base/Log.h"

namespace kerb {

namespace {

// Area ids in the heightfield. Recast merges overlapping spans keeping the larger id, so
// obstacles take the larger one: where an obstacle and a floor meet, the obstacle wins and
// the cell is carved, even for obstacles lower than the climb height.
constexpr unsigned char kWalkableArea = 1;
// RC_WALKABLE_AREA is 63, the highest id that fits in the six area bits of a Recast span, so no
// other area can outrank an obstacle in a merge.
constexpr unsigned char kObstacleArea = RC_WALKABLE_AREA;
// Detour's default query filter skips polygons whose flags share no bit with its include mask, so
// a polygon left at 0 cannot be walked on.
constexpr unsigned short kWalkFlag = 1;

// Keeps Recast's own complaints so a failed tile can say why.
class CapturingContext final : public rcContext {
 public:
  CapturingContext() : rcContext(true) {}
  std::string messages;

 protected:
  // Progress lines are dropped, so only warnings and errors build up. They are joined with "; "
  // until BuildTile clears them for the next tile.
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_PROGRESS) return;
    if (!messages.empty()) messages += "; ";
    messages.append(msg, static_cast<size_t>(std::max(len, 0)));
  }
};

// The free function is a template argument rather than a stored pointer, so the deleter has no
// state and each Recast type is tied to its own free call at compile time.
template <class T, void (*Free)(T*)>
struct RecastDeleter {
  void operator()(T* p) const { Free(p); }
};
using HeightfieldPtr =
    std::unique_ptr<rcHeightfield, RecastDeleter<rcHeightfield, rcFreeHeightField>>;
using CompactPtr = std::unique_ptr<rcCompactHeightfield,
                                   RecastDeleter<rcCompactHeightfield, rcFreeCompactHeightfield>>;
using ContourPtr = std::unique_ptr<rcContourSet, RecastDeleter<rcContourSet, rcFreeContourSet>>;
using PolyMeshPtr = std::unique_ptr<rcPolyMesh, RecastDeleter<rcPolyMesh, rcFreePolyMesh>>;
using DetailPtr =
    std::unique_ptr<rcPolyMeshDetail, RecastDeleter<rcPolyMeshDetail, rcFreePolyMeshDetail>>;

// Everything the tile builds share.
struct Input {
  // Flat x, y, z triples, the form Recast reads. Entries of tris count vertices, not floats.
  std::vector<float> verts;
  std::vector<int> tris;
  // Holds kWalkableArea, kObstacleArea or RC_NULL_AREA. Triangles too steep to walk on get the
  // null id but are still rasterized, so they keep blocking headroom.
  std::vector<unsigned char> areas;  // per triangle
  std::vector<NavVolume> solids;
  // The settings in cell units, the same for every tile. BuildTile copies it and fills in only the
  // bounds.
  rcConfig base{};
  NavMeshSettings settings;
  float originX = 0, originZ = 0;
  float tileWorldX = 0, tileWorldZ = 0;  // tile pitch without the border
  float minY = 0, maxY = 0;
};

struct TileJob {
  int x = 0, z = 0;
  std::vector<int> triangles;  // indices into Input::areas
  std::vector<int> solids;     // indices into Input::solids
};

// A non-empty error means the tile failed and Build gives up. Both members empty is a valid
// result, and the tile is simply left out of the mesh.
struct TileOutput {
  std::vector<std::uint8_t> data;  // empty: nothing walkable in the tile
  std::string error;
};

// Runs on several threads at once: in is only read, and ctx belongs to the calling worker. Each
// stage consumes the previous one's result, so the order of the calls is fixed. Returning out
// early with no error means that nothing walkable was left at that stage.
TileOutput BuildTile(const Input& in, const TileJob& job, CapturingContext& ctx) {
  TileOutput out;
  ctx.messages.clear();
  const auto fail = [&](const char* step) {
    out.error =
        ctx.messages.empty() ? std::string(step) : fmt::format("{}: {}", step, ctx.messages);
    return out;
  };
  rcConfig cfg = in.base;
  const float border = static_cast<float>(cfg.borderSize) * cfg.cs;
  // The box is the tile plus a border on each side, and must span exactly cfg.width by cfg.height
  // cells. With 0.3 cells, 64-cell tiles and a border of 5 cells, tile x = 2 runs from 38.4 - 1.5
  // = 36.9 to 57.6 + 1.5 = 59.1 past the origin, which is 22.2 or 74 cells.
  cfg.bmin[0] = in.originX + job.x * in.tileWorldX - border;
  cfg.bmin[2] = in.originZ + job.z * in.tileWorldZ - border;
  cfg.bmax[0] = in.originX + (job.x + 1) * in.tileWorldX + border;
  cfg.bmax[2] = in.originZ + (job.z + 1) * in.tileWorldZ + border;
  // Each tile uses the full height range of the geometry, so heights are rounded to the same steps
  // on both sides of a seam.
  cfg.bmin[1] = in.minY;
  cfg.bmax[1] = in.maxY;

  HeightfieldPtr hf(rcAllocHeightfield());
  if (!hf ||
      !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    return fail("heightfield");
  }
  std::vector<int> tris;
  std::vector<unsigned char> areas;
  tris.reserve(job.triangles.size() * 3);
  areas.reserve(job.triangles.size());
  // Only this tile's triangles are copied. Their indices still point into the shared vertex array,
  // which is why the whole array is passed to the rasterizer.
  for (int t : job.triangles) {
    tris.insert(tris.end(), in.tris.begin() + t * 3, in.tris.begin() + t * 3 + 3);
    areas.push_back(in.areas[t]);
  }
  if (!rcRasterizeTriangles(&ctx, in.verts.data(), static_cast<int>(in.verts.size() / 3),
                            tris.data(), areas.data(), static_cast<int>(areas.size()), *hf,
                            cfg.walkableClimb)) {
    return fail("rasterize");
  }
  // This filter has to run first: it can make a low span walkable again when it is within climb
  // reach of the floor below, which would undo the work of the two filters after it.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
  // The filters above have seen obstacles as solid ground to step over; now they are walls.
  for (int i = 0; i < hf->width * hf->height; ++i) {
    // Only the area changes; the span stays in its column. The compact heightfield gives no floor
    // to null spans but still takes them as the ceiling of the floor below, so an obstacle
    // overhead keeps limiting headroom.
    for (rcSpan* s = hf->spans[i]; s; s = s->next) {
      if (s->area == kObstacleArea) s->area = RC_NULL_AREA;
    }
  }

  CompactPtr chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) {
    return fail("compact heightfield");
  }
  // The compact heightfield holds its own copy of what it needs, so the voxels can go before the
  // later stages allocate.
  hf.reset();
  if (chf->spanCount == 0) return out;
  std::vector<float> outline;
  for (int i : job.solids) {
    const NavVolume& v = in.solids[i];
    outline.clear();
    // An outline's y is world z. Recast tests the x and z of these points and takes the height
    // range from the separate minY and maxY arguments.
    for (Vec2 p : v.outline) outline.insert(outline.end(), {p.x, v.minY, p.y});
    rcMarkConvexPolyArea(&ctx, outline.data(), static_cast<int>(v.outline.size()), v.minY, v.maxY,
                         RC_NULL_AREA, *chf);
  }
  // Pulls the walkable area back from every edge by the agent's radius, so paths can treat the
  // agent as a point. It must follow the marking of solids, or agents could walk with their centre
  // right against them, and precede the regions, which are built from what is left.
  if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return fail("erode");
  switch (in.settings.partition) {
    case NavPartition::Watershed:
      // Watershed regions grow from the distance field, so it has to be built first. The other two
      // partitions do without it.
      if (!rcBuildDistanceField(&ctx, *chf)) return fail("distance field");
      if (!rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
        return fail("regions");
      }
      break;
    case NavPartition::Monotone:
      if (!rcBuildRegionsMonotone(&ctx, *chf, cfg.borderSize, cfg.minRegionArea,
                                  cfg.mergeRegionArea)) {
        return fail("regions");
      }
      break;
    case NavPartition::Layers:
      // Layer regions take no merge size, so mergeRegionArea has no effect with this partition.
      if (!rcBuildLayerRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea))
        return fail("regions");
      break;
  }

  ContourPtr cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
    return fail("contours");
  }
  // Erosion or the minimum region size can remove all that was walkable. That is an empty tile,
  // not a failure.
  if (cset->nconts == 0) return out;
  PolyMeshPtr pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return fail("polygons");
  if (pmesh->npolys == 0) return out;
  DetailPtr dmesh(rcAllocPolyMeshDetail());
  // Samples surface heights from chf, so the compact heightfield must live until this call is
  // done.
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                       cfg.detailSampleMaxError, *dmesh)) {
    return fail("detail mesh");
  }
  chf.reset();
  cset.reset();
  // Detour refuses a tile with 65535 or more vertices but gives no reason, so the count is tested
  // here to report the cause.
  if (pmesh->nverts >= 0xffff) {
    out.error = fmt::format(
        "{} vertices in one tile, more than a tile can index; use a smaller "
        "tileSize or larger cells",
        pmesh->nverts);
    return out;
  }
  std::vector<unsigned short> flags(pmesh->npolys, 0);
  for (int i = 0; i < pmesh->npolys; ++i) {
    if (pmesh->areas[i] == kWalkableArea) flags[i] = kWalkFlag;
  }

  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = flags.data();
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  params.detailMeshes = dmesh->meshes;
  params.detailVerts = dmesh->verts;
  params.detailVertsCount = dmesh->nverts;
  params.detailTris = dmesh->tris;
  params.detailTriCount = dmesh->ntris;
  // These three are in world units, unlike the fields of cfg with the same names, which count
  // cells.
  params.walkableHeight = in.settings.agentHeight;
  params.walkableRadius = in.settings.agentRadius;
  params.walkableClimb = in.settings.agentClimb;
  // Detour's tile grid lies in the x-z plane, so its tile y is the job's z.
  params.tileX = job.x;
  params.tileY = job.z;
  params.tileLayer = 0;
  // Recast has already taken the border off the polygon mesh bounds, so these are the bounds of
  // the tile proper, not those in cfg.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* data = nullptr;
  int dataSize = 0;
  if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
    out.error = "Detour could not bake the tile";
    return out;
  }
  out.data.assign(data, data + dataSize);
  // The buffer comes from Detour's allocator and has to go back through dtFree once its bytes are
  // copied.
  dtFree(data);
  return out;
}

// Passing only means that some triangle is marked walkable. It may still be too steep, which Build
// finds out later when no tile gets a job.
Result<void> CheckInput(const NavGeometry& geometry, const NavMeshSettings& settings) {
  if (Result<void> r = settings.Validate(); !r) return r.Prefixed("settings: ");
  if (Result<void> r = geometry.Validate(); !r) return r.Prefixed("geometry: ");
  if (geometry.Empty()) return Fail("geometry: no triangles");
  if (std::find(geometry.walkable.begin(), geometry.walkable.end(), true) ==
      geometry.walkable.end()) {
    return Fail("geometry: no walkable triangles");
  }
  return Ok();
}

// Build sends each of its failures through here, so it is logged once and returned with the same
// text.
Error Failed(std::string error) {
  Log::Error("navmesh build: {}", error);
  return Fail(std::move(error));
}

}  // namespace

Result<NavMeshBuild> NavMeshBuilder::Build(const NavGeometry& geometry, const NavMeshSettings& s) {
  if (Result<void> r = CheckInput(geometry, s); !r) return Failed(r.error());

  Input in;
  in.settings = s;
  in.verts.reserve(geometry.vertices.size() * 3);
  for (const Vec3& v : geometry.vertices) in.verts.insert(in.verts.end(), {v.x, v.y, v.z});
  in.tris = geometry.indices;
  in.solids = geometry.solids;
  const int triCount = geometry.TriangleCount();

  // Obstacles count for the bounds too: a building at the edge still has to carve the floor.
  float bmin[3], bmax[3];
  rcCalcBounds(in.verts.data(), static_cast<int>(geometry.vertices.size()), bmin, bmax);
  // Worked out in double and checked before any cast, because a huge extent over a small cell
  // would not fit the int grid sizes computed below.
  const double cellsX = (static_cast<double>(bmax[0]) - bmin[0]) / s.cellSize;
  const double cellsZ = (static_cast<double>(bmax[2]) - bmin[2]) / s.cellSize;
  const double cellsY = (static_cast<double>(bmax[1]) - bmin[1] + s.agentHeight) / s.cellHeight;
  if (cellsX > 1e6 || cellsZ > 1e6) {
    return Failed(fmt::format("geometry is {:.0f} by {:.0f} m, too large for {} m cells",
                              bmax[0] - bmin[0], bmax[2] - bmin[2], s.cellSize));
  }
  // Recast stores span heights in 13 bits by default, a limit of 8191 cells. At a cell height of
  // 0.2 that is about 1638 units, including the agent's height added on top.
  if (cellsY >= RC_SPAN_MAX_HEIGHT) {
    return Failed(fmt::format("geometry is {:.0f} m tall, too tall for {} m cell height",
                              bmax[1] - bmin[1], s.cellHeight));
  }

  const float cosSlope = std::cos(s.agentMaxSlope * kDeg2Rad);
  in.areas.resize(triCount);
  for (int t = 0; t < triCount; ++t) {
    if (!geometry.walkable[t]) {
      in.areas[t] = kObstacleArea;
      continue;
    }
    const Vec3 a = geometry.vertices[geometry.indices[t * 3]];
    const Vec3 n = Cross(geometry.vertices[geometry.indices[t * 3 + 1]] - a,
                         geometry.vertices[geometry.indices[t * 3 + 2]] - a);
    const float len = n.Length();
    // Comparing n.y with cosSlope * len avoids normalizing. For a 45 degree limit and n = (0, 3,
    // 4), len is 5 and 3 < 3.54, so the triangle is too steep. The winding matters: a face wound
    // to point down has a negative n.y and fails too. Slivers with almost no area have no usable
    // normal and are not walkable.
    in.areas[t] = (len > 1e-12f && n.y >= cosSlope * len) ? kWalkableArea : RC_NULL_AREA;
  }

  int gridW = 0, gridH = 0;
  rcCalcGridSize(bmin, bmax, s.cellSize, &gridW, &gridH);
  // The grid size is rounded to the nearest cell, so geometry thinner than half a cell would give
  // 0.
  gridW = std::max(gridW, 1);
  gridH = std::max(gridH, 1);
  int tileSize = s.tileSize;
  // A tileSize of 0 asks for a single tile, which is granted only while the longer side stays
  // within maxSingleTileCells.
  if (tileSize == 0 && std::max(gridW, gridH) > s.maxSingleTileCells) {
    tileSize = NavMeshSettings::kAutoTileSize;
    Log::Info("navmesh build: {} by {} cells is too large for one tile, using tiles of {} cells",
              gridW, gridH, tileSize);
  }
  const bool tiled = tileSize > 0;

  rcConfig& cfg = in.base;
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  // Rounding goes against the agent so the mesh never promises too much: height and radius up,
  // climb down. With 0.3 cells, a height of 2.0 becomes 7, a climb of 0.5 becomes 1 and a radius
  // of 0.5 becomes 2.
  cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = static_cast<int>(std::floor(s.agentClimb / s.cellHeight));
  cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / s.cellSize);
  cfg.maxSimplificationError = s.edgeMaxError;
  // The settings give the side of a square in cells, while Recast wants its area: a size of 8
  // becomes 64 cells.
  cfg.minRegionArea = static_cast<int>(s.regionMinSize * s.regionMinSize);
  cfg.mergeRegionArea = static_cast<int>(s.regionMergeSize * s.regionMergeSize);
  cfg.maxVertsPerPoly = s.vertsPerPoly;
  // Recast accepts 0 or at least 0.9 here, and 0 turns off height sampling inside polygons.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f ? 0.0f : s.cellSize * s.detailSampleDistance;
  cfg.detailSampleMaxError = s.cellHeight * s.detailSampleMaxError;
  // Tiles see a border of neighbouring geometry so erosion and regions match across seams.
  cfg.borderSize = tiled ? cfg.walkableRadius + 3 : 0;
  const int tileCellsX = tiled ? tileSize : gridW;
  const int tileCellsZ = tiled ? tileSize : gridH;
  cfg.tileSize = tiled ? tileSize : 0;
  cfg.width = tileCellsX + cfg.borderSize * 2;
  cfg.height = tileCellsZ + cfg.borderSize * 2;
  in.originX = bmin[0];
  in.originZ = bmin[2];
  in.tileWorldX = tileCellsX * s.cellSize;
  in.tileWorldZ = tileCellsZ * s.cellSize;
  in.minY = bmin[1];
  in.maxY = bmax[1] + s.agentHeight;

  // Rounds up so a partly filled last tile is kept: 130 cells in tiles of 64 give (130 + 63) / 64
  // = 3.
  const int tilesX = tiled ? (gridW + tileSize - 1) / tileSize : 1;
  const int tilesZ = tiled ? (gridH + tileSize - 1) / tileSize : 1;
  if (static_cast<long long>(tilesX) * tilesZ > (1 << 20)) {
    return Failed(fmt::format("{} by {} tiles is too many; use a larger tileSize", tilesX, tilesZ));
  }

  // Bin triangles by the tiles (with their borders) their bounds touch.
  std::vector<TileJob> grid(static_cast<size_t>(tilesX) * tilesZ);
  for (int z = 0; z < tilesZ; ++z) {
    for (int x = 0; x < tilesX; ++x) grid[z * tilesX + x] = TileJob{x, z, {}};
  }
  // Zero in an untiled build, where rangeOf returns before dividing by it.
  const float tileWorld = static_cast<float>(tileSize) * s.cellSize;
  const float border = static_cast<float>(cfg.borderSize) * s.cellSize;
  std::vector<bool> tileHasFloor(grid.size(), false);
  struct TileRange {
    int x0, x1, z0, z1;
  };
  // Tiles whose area, widened by the border, meets the x-z box lo..hi; everything shares the
  // one tile of an untiled build.
  const auto rangeOf = [&](const float lo[2], const float hi[2]) {
    if (!tiled) return TileRange{0, 0, 0, 0};
    const auto index = [&](float v, float origin, int count) {
      // Clamped as a float: solids may lie anywhere, far outside an int's range.
      const float cell = std::floor((v - origin) / tileWorld);
      return static_cast<int>(std::clamp(cell, 0.0f, static_cast<float>(count - 1)));
    };
    // Widening the box by the border is the same as widening the tiles. With tiles 19.2 wide and a
    // border of 1.5, a box from 18.0 to 18.5 past the origin becomes 16.5 to 20.0 and lands in
    // tiles 0 and 1, since tile 1 with its border starts at 17.7.
    return TileRange{index(lo[0] - border, bmin[0], tilesX), index(hi[0] + border, bmin[0], tilesX),
                     index(lo[1] - border, bmin[2], tilesZ),
                     index(hi[1] + border, bmin[2], tilesZ)};
  };
  for (int t = 0; t < triCount; ++t) {
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {-lo[0], -lo[1]};
    for (int k = 0; k < 3; ++k) {
      const Vec3& v = geometry.vertices[geometry.indices[t * 3 + k]];
      lo[0] = std::min(lo[0], v.x);
      hi[0] = std::max(hi[0], v.x);
      lo[1] = std::min(lo[1], v.z);
      hi[1] = std::max(hi[1], v.z);
    }
    const auto [x0, x1, z0, z1] = rangeOf(lo, hi);
    for (int z = z0; z <= z1; ++z) {
      for (int x = x0; x <= x1; ++x) {
        grid[z * tilesX + x].triangles.push_back(t);
        if (in.areas[t] == kWalkableArea) tileHasFloor[z * tilesX + x] = true;
      }
    }
  }
  // Solids only take floor away, so they do not set tileHasFloor, and a tile holding nothing but
  // solids is never built.
  for (int i = 0; i < static_cast<int>(in.solids.size()); ++i) {
    float lo[2] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    float hi[2] = {-lo[0], -lo[1]};
    for (Vec2 p : in.solids[i].outline) {
      lo[0] = std::min(lo[0], p.x);
      hi[0] = std::max(hi[0], p.x);
      lo[1] = std::min(lo[1], p.y);
      hi[1] = std::max(hi[1], p.y);
    }
    const TileRange r = rangeOf(lo, hi);
    for (int z = r.z0; z <= r.z1; ++z) {
      for (int x = r.x0; x <= r.x1; ++x) grid[z * tilesX + x].solids.push_back(i);
    }
  }
  std::vector<TileJob> jobs;
  for (size_t i = 0; i < grid.size(); ++i) {
    // Jobs keep the row order of the grid, which later fixes the order of the tiles in the mesh.
    if (tileHasFloor[i]) jobs.push_back(std::move(grid[i]));
  }
  if (jobs.empty()) return Failed("geometry: no triangle is flat enough to walk on");

  std::vector<TileOutput> outputs(jobs.size());
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1. The clamp
  // below relies on jobs not being empty, or its upper bound would fall under its lower one.
  int threads = s.buildThreads > 0
                    ? s.buildThreads
                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::clamp(
      threads, 1, std::min<int>(NavMeshSettings::kMaxBuildThreads, static_cast<int>(jobs.size())));
  std::atomic<size_t> next{0};
  const auto work = [&] {
    CapturingContext ctx;
    // The atomic counter hands each index to one worker, so no two threads write the same output
    // and no lock is needed. Results land in the slot of their job, whatever order they finish in.
    for (size_t i = next++; i < jobs.size(); i = next++) outputs[i] = BuildTile(in, jobs[i], ctx);
  };
  if (threads == 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (int i = 0; i < threads; ++i) pool.emplace_back(work);
    // All workers must be done before outputs is read, and before the locals that work captures by
    // reference go away.
    for (std::thread& t : pool) t.join();
  }

  std::vector<std::vector<std::uint8_t>> tiles;
  for (size_t i = 0; i < jobs.size(); ++i) {
    // Read in job order, so with several failed tiles the same one is reported however the threads
    // were scheduled.
    if (!outputs[i].error.empty()) {
      return Failed(fmt::format("tile ({}, {}): {}", jobs[i].x, jobs[i].z, outputs[i].error));
    }
    if (!outputs[i].data.empty()) tiles.push_back(std::move(outputs[i].data));
  }
  if (tiles.empty()) {
    return Failed("nothing walkable is left once the agent's radius, height and climb are applied");
  }

  NavMesh::Layout layout;
  layout.origin = {bmin[0], bmin[1], bmin[2]};
  // A single tile is one cell wider than the grid so points on its far edge still map to it.
  layout.tileWidth = (tiled ? tileSize : gridW + 1) * s.cellSize;
  layout.tileDepth = (tiled ? tileSize : gridH + 1) * s.cellSize;
  layout.agentRadius = s.agentRadius;
  layout.agentHeight = s.agentHeight;
  layout.agentClimb = s.agentClimb;
  Result<std::unique_ptr<NavMesh>> mesh = NavMesh::FromTiles(layout, tiles);
  if (!mesh) return Failed(mesh.error());
  NavMeshBuild result;
  result.mesh = std::move(mesh).value();
  // The size really used, which differs from the setting when a large grid was switched to
  // automatic tiles.
  result.tileSize = tiled ? tileSize : 0;
  Log::Info("navmesh build: {} polygons in {} tiles", result.mesh->PolygonCount(),
            result.mesh->TileCount());
  return result;
}

}  // namespace kerb
