// Building navigation meshes: refusing bad input, tiling small and large maps, and giving the
// same mesh whatever the number of build threads.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/base/Log.h"
#include "tests/engine/navigation/NavTestScenes.h"

namespace kerb {
namespace {

using namespace navtest;

// Runs the builder on a plane with a box and checks refusals, tile counts, repeatability and edge
// accuracy. The refusal table changes a good scene or its settings in one way per row, while the
// other tests keep the scene and vary only the settings. Expected numbers follow from the scene's
// size and the default cell size, so a change to either means working out the tile counts again.
TEST(NavMeshBuilderTest, BadInputGivesAnErrorAndNoMesh) {
  struct Case {
    const char* name;
    std::function<void(NavGeometry&, NavMeshSettings&)> spoil;
    const char* expected;
  };
  // The rows reach different stages. Some break the arrays or a setting, some leave no surface
  // flat enough to stand on, and some have good triangles but nothing left once the agent's radius
  // is taken off.
  const Case cases[] = {
      {"no triangles", [](NavGeometry& g, NavMeshSettings&) { g = NavGeometry{}; }, "no triangles"},
      {"index count", [](NavGeometry& g, NavMeshSettings&) { g.indices.push_back(0); },
       "whole number"},
      {"index out of range", [](NavGeometry& g, NavMeshSettings&) { g.indices[4] = 99; },
       "uses vertex 99"},
      {"negative index", [](NavGeometry& g, NavMeshSettings&) { g.indices[0] = -1; },
       "uses vertex -1"},
      {"flag count", [](NavGeometry& g, NavMeshSettings&) { g.walkable.pop_back(); },
       "walkable flags"},
      {"vertex not finite",
       [](NavGeometry& g, NavMeshSettings&) { g.vertices[2].y = std::nanf(""); }, "not finite"},
      {"only obstacles",
       [](NavGeometry& g, NavMeshSettings&) { g.walkable.assign(g.walkable.size(), false); },
       "no walkable triangles"},
      {"only a wall",
       [](NavGeometry& g, NavMeshSettings&) {
         // Turned 90 degrees, the quad stands upright. Its triangles are still flagged walkable,
         // so this must fail on slope and not for lack of walkable triangles.
         g = NavGeometry{};
         g.AddQuad({0, 0, 0}, {10, 10}, true, Quat::Euler(90, 0, 0));
       },
       "flat enough"},
      {"everything eroded",
       [](NavGeometry& g, NavMeshSettings&) {
         g = NavGeometry{};
         // With the default radius of 0.5 m taken off both sides, a quad needs more than 1 m of
         // width to keep any floor. This one has 0.8 m.
         g.AddQuad({0, 0, 0}, {0.8f, 0.8f});
       },
       "nothing walkable"},
      {"too steep for the agent",
       [](NavGeometry& g, NavMeshSettings& s) {
         g = NavGeometry{};
         g.AddQuad({0, 0, 0}, {20, 20}, true, Quat::Euler(30, 0, 0));
         // The slope is 30 degrees, so the limit is lowered to 20 to make the surface too steep.
         s.agentMaxSlope = 20;
       },
       "flat enough"},
      {"cell size", [](NavGeometry&, NavMeshSettings& s) { s.cellSize = 0; }, "cellSize"},
      {"cell height", [](NavGeometry&, NavMeshSettings& s) { s.cellHeight = -1; }, "cellHeight"},
      {"agent radius", [](NavGeometry&, NavMeshSettings& s) { s.agentRadius = std::nanf(""); },
       "agentRadius"},
      {"agent height", [](NavGeometry&, NavMeshSettings& s) { s.agentHeight = 0.1f; },
       "agentHeight"},
      {"slope", [](NavGeometry&, NavMeshSettings& s) { s.agentMaxSlope = 90; }, "agentMaxSlope"},
      {"tile size", [](NavGeometry&, NavMeshSettings& s) { s.tileSize = 5; }, "tileSize"},
      {"polygon vertices", [](NavGeometry&, NavMeshSettings& s) { s.vertsPerPoly = 7; },
       "vertsPerPoly"},
      {"threads", [](NavGeometry&, NavMeshSettings& s) { s.buildThreads = -2; }, "buildThreads"},
      {"map too large for the cells",
       [](NavGeometry& g, NavMeshSettings&) {
         // Added to the normal scene, this stretches the map to 10,000 km. At 0.3 m a cell that is
         // over 33 million cells along one side.
         g.AddQuad({0, 0, 0}, {1e7f, 1e7f});
       },
       "too large"},
      {"map too tall for the cells",
       [](NavGeometry& g, NavMeshSettings&) {
         // Centred at 1000 with a height of 2000, the box reaches from the ground to 2 km up. It
         // is narrow, so only the height can be the problem.
         g.AddBox({0, 1000, 0}, {1, 2000, 1}, false);
       },
       "too tall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Scene and settings are made afresh for each row, so one row's damage does not carry over to
    // the next.
    NavGeometry g = PlaneWithBox();
    NavMeshSettings s;
    c.spoil(g, s);
    // Emptied before the build, so the log check below can only find what this build wrote.
    Log::Clear();
    const Result<NavMeshBuild> r = NavMeshBuilder::Build(g, s);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
    EXPECT_TRUE(Log::Contains(LogLevel::Error, r.error())) << "the error is logged too";
  }
}

// Checks both the tile size the builder reports and the number of tiles that end up in the mesh. A
// reported size of 0 stands for a single tile.
TEST(NavMeshBuilderTest, TilesCoverTheMap) {
  struct Case {
    const char* name;
    int tileSize;
    int maxSingleTileCells;
    int expectedTileSize;
    int expectedTiles;  // the 100 m plane is 334 cells of 0.3 m across
  };
  // With tiles of 100 cells, 334 cells need 4 per side, so 16. With size 0 the limit decides: 334
  // is below 1024 and stays one tile, but it is above 200, so the automatic size is used and gives
  // 2 per side.
  const Case cases[] = {
      {"one tile", 0, 1024, 0, 1},
      {"tiles of 100 cells", 100, 1024, 100, 16},
      // 7 by 7, less the three tiles wholly inside the box.
      {"tiles of 48 cells", 48, 1024, 48, 46},
      {"automatic tiles for a large map", 0, 200, NavMeshSettings::kAutoTileSize, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavMeshSettings s;
    s.tileSize = c.tileSize;
    s.maxSingleTileCells = c.maxSingleTileCells;
    const Result<NavMeshBuild> r = NavMeshBuilder::Build(PlaneWithBox(), s);
    EXPECT_TRUE(r.ok()) << r.error();
    // Skips only this row. The result holds no mesh after a failure, so the lines below must not
    // read it.
    if (!r.ok()) continue;
    EXPECT_EQ(r->tileSize, c.expectedTileSize);
    EXPECT_EQ(r->mesh->TileCount(), c.expectedTiles);
    EXPECT_GE(r->mesh->PolygonCount(), c.expectedTiles);
    EXPECT_FALSE(r->mesh->Empty());
    // Tiles stitch together: the bounds cover the plane and a path crosses every seam.
    EXPECT_LE(r->mesh->BoundsMin().x, -49.5f);
    EXPECT_GE(r->mesh->BoundsMax().z, 49.5f);
    // Runs from corner to corner so that the path has to pass from tile to tile and round the box.
    const NavPath path = r->mesh->CalculatePath({-45, 0, -45}, {45, 0, 45});
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    EXPECT_NEAR(path.corners.back().x, 45.0f, 0.01f);
  }
}

// Tiles may finish in a different order when several threads build them, but the saved bytes must
// not show it. Tiles of 48 cells give the threads many pieces to share.
TEST(NavMeshBuilderTest, SameMeshWhateverTheThreadCount) {
  NavMeshSettings s;
  s.tileSize = 48;
  s.buildThreads = 1;
  const Result<NavMeshBuild> one = NavMeshBuilder::Build(PlaneWithBox(), s);
  s.buildThreads = 4;
  const Result<NavMeshBuild> four = NavMeshBuilder::Build(PlaneWithBox(), s);
  // Both results are checked before either mesh is read below.
  ASSERT_TRUE(one.ok() && four.ok());
  EXPECT_EQ(one->mesh->SaveToBytes(), four->mesh->SaveToBytes());
}

TEST(NavMeshBuilderTest, FinerCellsPutEdgesCloserToTheRadius) {
  // Voxels make edges up to two cells more cautious than the radius, never less.
  float previousInset = 1e9f;
  // Goes from coarse to fine, because each inset is compared with the one before it.
  for (float cell : {0.3f, 0.1f}) {
    SCOPED_TRACE(cell);
    NavMeshSettings s;
    s.cellSize = cell;
    auto mesh = BuildOrFail(PlaneWithBox(), s);
    ASSERT_TRUE(mesh);
    NavHit hit;
    // The point is 5 m east of the box and far from the plane's border, so the closest edge is the
    // one along the box's east face.
    ASSERT_TRUE(mesh->FindClosestEdge({15, 0, 0}, hit));
    // The face is at x = 10, so an exact edge would lie at 10 plus the radius. What remains is the
    // extra distance caused by the cells.
    const float inset = hit.position.x - (10.0f + s.agentRadius);
    EXPECT_GE(inset, -0.01f);
    // Allows up to 0.61 m for cells of 0.3 m and 0.21 m for cells of 0.1 m.
    EXPECT_LE(inset, 2 * cell + 0.01f);
    // Strictly smaller, so finer cells must really help. The first pass compares with the huge
    // starting value and cannot fail here.
    EXPECT_LT(inset, previousInset);
    previousInset = inset;
  }
}

}  // namespace
}  // namespace kerb
