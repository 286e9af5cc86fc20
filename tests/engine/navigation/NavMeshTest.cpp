// Navigation mesh queries on built meshes: paths, sampling, closest edges, the empty mesh, and
// the baked file with its damage checks.
#include <DetourNavMesh.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>

#include "engine/base/Log.h"
#include "engine/navigation/NavMesh.h"
#include "tests/engine/navigation/NavTestScenes.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

using namespace navtest;

// Mesh surfaces sit up to a cell height or so above the triangles they come from.
constexpr float kHeightTolerance = 0.45f;
// Edges keep at least the agent radius (0.5 m) from walls and drops. Voxels make them up to two
// cells (0.6 m) more cautious: the radius rounds up to whole cells and a wall on a cell border
// fills the cells on both sides of it.
constexpr float kRadius = 0.5f;
constexpr float kSlack = 0.6f;
constexpr float kEps = 0.05f;

// How far an edge at `actual` lies inward (along `inward`, +1 or -1) of where the radius puts it.
float Inset(float actual, float nominal, float inward) { return (actual - nominal) * inward; }

struct MeshVariant {
  const char* name;
  NavMeshSettings settings;
};

NavMeshSettings Tiled(int tileSize) {
  NavMeshSettings s;
  s.tileSize = tileSize;
  return s;
}

NavMeshSettings WithPartition(NavPartition p) {
  NavMeshSettings s;
  s.partition = p;
  return s;
}

class NavMeshPathTest : public testing::TestWithParam<MeshVariant> {};

TEST_P(NavMeshPathTest, PathGoesRoundTheObstacle) {
  auto mesh = BuildOrFail(PlaneWithBox(), GetParam().settings);
  ASSERT_TRUE(mesh);
  struct Case {
    Vec3 from, to;
    float minLength, maxLength;
  };
  // Shortest ways round the box at the agent radius (0.5 m): about 93 m past the long side,
  // 97 m past the short side, 128 m on the diagonal.
  const Case cases[] = {
      {{-30, 0, 0}, {30, 0, 0}, 90, 97},
      {{0, 0, -45}, {0, 0, 45}, 94, 100},
      {{-40, 0, -40}, {40, 0, 40}, 124, 131},
  };
  const Rect box = Footprint(kBoxCenter, kBoxSize).Shrunk(0.05f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "from " << c.from.x << "," << c.from.z << " to " << c.to.x << "," << c.to.z);
    const NavPath path = mesh->CalculatePath(c.from, c.to);
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    EXPECT_GE(path.corners.size(), 3u) << "a straight line would cross the box";
    if (path.corners.empty()) continue;
    EXPECT_LT(FlatDistance(path.corners.front(), c.from), 0.01f);
    EXPECT_LT(FlatDistance(path.corners.back(), c.to), 0.01f);
    for (size_t i = 1; i < path.corners.size(); ++i) {
      EXPECT_FALSE(SegmentCrosses(path.corners[i - 1], path.corners[i], box))
          << "segment " << i << " passes through the box";
      EXPECT_NEAR(path.corners[i].y, 0.0f, kHeightTolerance);
    }
    EXPECT_GT(path.Length(), c.minLength);
    EXPECT_LT(path.Length(), c.maxLength);
  }
}

TEST_P(NavMeshPathTest, ClearLineGivesTwoCorners) {
  auto mesh = BuildOrFail(PlaneWithBox(), GetParam().settings);
  ASSERT_TRUE(mesh);
  // South of the box (its eroded edge is at z = -30.5).
  const Vec3 from{-40, 0, -40}, to{40, 0.5f, -38};
  const NavPath path = mesh->CalculatePath(from, to);
  ASSERT_EQ(path.status, NavPathStatus::Complete);
  ASSERT_EQ(path.corners.size(), 2u);
  EXPECT_LT(FlatDistance(path.corners[0], from), 0.01f);
  EXPECT_LT(FlatDistance(path.corners[1], to), 0.01f);
  EXPECT_NEAR(path.Length(), FlatDistance(from, to), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    NavMeshTest, NavMeshPathTest,
    testing::Values(MeshVariant{"SingleTile", NavMeshSettings{}}, MeshVariant{"Tiles48", Tiled(48)},
                    MeshVariant{"Tiles100", Tiled(100)},
                    MeshVariant{"Monotone", WithPartition(NavPartition::Monotone)},
                    MeshVariant{"Layers", WithPartition(NavPartition::Layers)}),
    [](const testing::TestParamInfo<MeshVariant>& info) { return std::string(info.param.name); });

// Four walls round a 20 by 20 m yard centred on (25, 0, 25), walls from 15 to 35.
NavGeometry PlaneWithYard(std::vector<Rect>* walls) {
  NavGeometry g = Plane();
  const Vec3 centers[4] = {{25, 1.5f, 15}, {25, 1.5f, 35}, {15, 1.5f, 25}, {35, 1.5f, 25}};
  const Vec3 sizes[4] = {{21, 3, 1}, {21, 3, 1}, {1, 3, 21}, {1, 3, 21}};
  for (int i = 0; i < 4; ++i) {
    g.AddBox(centers[i], sizes[i], false);
    if (walls) walls->push_back(Footprint(centers[i], sizes[i]).Shrunk(0.05f));
  }
  return g;
}

NavGeometry PlaneWithIsland() {
  NavGeometry g = Plane();
  g.AddQuad({75, 0, 0}, {10, 10});
  return g;
}

TEST(NavMeshTest, UnreachableGoalGivesPartialPathToNearestPoint) {
  struct Case {
    const char* name;
    std::function<NavGeometry(std::vector<Rect>*)> scene;
    Vec3 from, goal;
    // Whether the path stops where it should: at the reachable point nearest to the goal.
    std::function<bool(Vec3)> endIsNearest;
  };
  const Case cases[] = {
      {"island",
       [](std::vector<Rect>*) { return PlaneWithIsland(); },
       {-30, 0, 0},
       {75, 0, 0},
       [](Vec3 end) {
         return end.x > 49.5f - kSlack - kEps && end.x < 49.5f + kEps && std::abs(end.z) < kEps;
       }},
      // Outside the west or the south wall (outer faces at 14.5, edges 0.5 to 1.1 m out).
      {"walled yard",
       PlaneWithYard,
       {-30, 0, -30},
       {25, 0, 25},
       [](Vec3 end) {
         const float fromCentre = std::max(std::abs(end.x - 25), std::abs(end.z - 25));
         return fromCentre > 11.0f - kEps && fromCentre < 11.0f + kSlack + kEps &&
                std::min(std::abs(end.x - 25), std::abs(end.z - 25)) < kEps;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Rect> walls;
    auto mesh = BuildOrFail(c.scene(&walls));
    EXPECT_TRUE(mesh);
    if (!mesh) continue;
    // The goal itself is on the mesh (on its own island), so the path is not invalid.
    NavHit onGoal;
    EXPECT_TRUE(mesh->SamplePosition(c.goal, 1.0f, onGoal));

    const NavPath path = mesh->CalculatePath(c.from, c.goal);
    EXPECT_EQ(path.status, NavPathStatus::Partial);
    EXPECT_GE(path.corners.size(), 2u);
    if (path.corners.empty()) continue;
    EXPECT_LT(FlatDistance(path.corners.front(), c.from), 0.01f);
    EXPECT_TRUE(c.endIsNearest(path.corners.back()))
        << "ends at " << path.corners.back().x << ", " << path.corners.back().z;
    EXPECT_GT(FlatDistance(path.corners.back(), c.goal), 9.0f);
    for (size_t i = 1; i < path.corners.size(); ++i) {
      for (const Rect& wall : walls) {
        EXPECT_FALSE(SegmentCrosses(path.corners[i - 1], path.corners[i], wall)) << "segment " << i;
      }
    }
  }
}

TEST(NavMeshTest, InvalidPathWhenAnEndIsOffTheMesh) {
  auto mesh = BuildOrFail(PlaneWithBox());
  ASSERT_TRUE(mesh);
  struct Case {
    const char* name;
    Vec3 from, to;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"start far off", {500, 0, 0}, {-30, 0, 0}},
      {"goal far off", {-30, 0, 0}, {0, 0, 300}},
      {"goal high above", {-30, 0, 0}, {30, 40, 0}},
      {"goal inside the box", {-30, 0, 0}, {0, 0, 0}},
      {"huge coordinates", {-30, 0, 0}, {1e30f, 0, 1e30f}},
      {"not a number", {std::nanf(""), 0, 0}, {30, 0, 0}},
      {"infinite", {-30, 0, 0}, {inf, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavPath path = mesh->CalculatePath(c.from, c.to);
    EXPECT_EQ(path.status, NavPathStatus::Invalid);
    EXPECT_TRUE(path.corners.empty());
  }
}

TEST(NavMeshTest, SamplePositionFindsTheNearestPointWithinTheDistance) {
  auto mesh = BuildOrFail(PlaneWithBox());
  ASSERT_TRUE(mesh);
  struct Case {
    const char* name;
    Vec3 point;
    float maxDistance;
    bool hit;
    // Where the hit should land (x, z) if the edges sat exactly at the radius, and the
    // direction edges may be moved in by the voxels (0: the hit lands right there).
    Vec3 nominal;
    Vec3 inward;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"above the plane", {0, 1.5f, -40}, 2, true, {0, 0, -40}, {}},
      // The east border's edge is at 49.5 or up to 0.6 m further in: 2 to 2.6 m away.
      {"beside the east border", {51.5f, 0, 0}, 3, true, {49.5f, 0, 0}, {-1, 0, 0}},
      {"beside the east border, too far", {51.5f, 0, 0}, 1.9f, false, {}, {}},
      // The query box reaches the corner, the sphere does not (it is 2.8 to 3.7 m away).
      {"off the corner, box only", {51.5f, 0, 51.5f}, 2.7f, false, {}, {}},
      {"off the corner", {51.5f, 0, 51.5f}, 4, true, {49.5f, 0, 49.5f}, {-1, 0, -1}},
      {"inside the obstacle", {0, 0, 0}, 5, false, {}, {}},
      {"inside the obstacle, far enough", {2, 0, 0}, 10, true, {10.5f, 0, 0}, {1, 0, 0}},
      {"on the obstacle's top", {0, 5.2f, 0}, 1, false, {}, {}},
      {"zero distance", {0, 1, -40}, 0, false, {}, {}},
      {"negative distance", {0, 0, -40}, -1, false, {}, {}},
      {"no distance given", {0, 0, -40}, nan, false, {}, {}},
      {"no point given", {nan, 0, -40}, 5, false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavHit hit;
    hit.hit = !c.hit;  // must be overwritten either way
    const bool found = mesh->SamplePosition(c.point, c.maxDistance, hit);
    EXPECT_EQ(found, c.hit);
    EXPECT_EQ(hit.hit, c.hit);
    if (!c.hit || !found) continue;
    for (auto [actual, nominal, inward] : {std::tuple{hit.position.x, c.nominal.x, c.inward.x},
                                           std::tuple{hit.position.z, c.nominal.z, c.inward.z}}) {
      if (inward == 0) {
        EXPECT_NEAR(actual, nominal, kEps);
      } else {
        EXPECT_GE(Inset(actual, nominal, inward), -kEps);
        EXPECT_LE(Inset(actual, nominal, inward), kSlack + kEps);
      }
    }
    EXPECT_NEAR(hit.position.y, 0.0f, kHeightTolerance);
    EXPECT_NEAR(hit.distance, Distance(c.point, hit.position), 1e-4f);
    EXPECT_LE(hit.distance, c.maxDistance);
    EXPECT_GT(hit.normal.y, 0.999f);
  }
}

TEST(NavMeshTest, ObstacleTopIsNoIslandButAWalkableTopIs) {
  for (bool walkableBox : {false, true}) {
    SCOPED_TRACE(walkableBox ? "walkable box" : "obstacle box");
    NavGeometry g = Plane();
    g.AddBox({0, 2.5f, 0}, {10, 5, 10}, walkableBox);
    auto mesh = BuildOrFail(g);
    ASSERT_TRUE(mesh);
    NavHit hit;
    EXPECT_EQ(mesh->SamplePosition({0, 5.1f, 0}, 0.5f, hit), walkableBox);
    if (walkableBox) {
      EXPECT_NEAR(hit.position.y, 5.0f, kHeightTolerance);
    }
    // The floor next to the box is there in both cases.
    EXPECT_TRUE(mesh->SamplePosition({0, 0, -20}, 0.5f, hit));
    // A path from one side to the other never takes a shortcut over an obstacle.
    const NavPath path = mesh->CalculatePath({-20, 0, 0}, {20, 0, 0});
    EXPECT_EQ(path.status, NavPathStatus::Complete);
    if (!walkableBox) {
      for (size_t i = 1; i < path.corners.size(); ++i) {
        EXPECT_FALSE(SegmentCrosses(path.corners[i - 1], path.corners[i],
                                    Footprint({0, 0, 0}, {10, 5, 10}).Shrunk(0.05f)));
      }
    }
  }
}

TEST(NavMeshTest, ObstacleBoxesAreSolidButNotWhatIsBelowThem) {
  struct Case {
    const char* name;
    Vec3 boxCenter, boxSize;
    bool floorInsideWalkable;  // the floor right under the box's middle
  };
  const Case cases[] = {
      {"standing on the floor", {0, 2.5f, 0}, {20, 5, 20}, false},
      // Its bottom face is a separate surface under the floor: only the solid carves here.
      {"sunk into the ground", {0, 2, 0}, {20, 8, 20}, false},
      {"turned, sunk", {0, 2, 0}, {20, 8, 20}, false},
      // A sign over the road, 3 m up: the agent (2 m) walks under it.
      {"floating overhead", {0, 3.5f, 0}, {20, 1, 20}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavGeometry g = Plane();
    const Quat turn = std::string(c.name).find("turned") != std::string::npos
                          ? Quat::Euler(0, 30, 0)
                          : Quat::Identity();
    g.AddBox(c.boxCenter, c.boxSize, false, turn);
    auto mesh = BuildOrFail(g);
    EXPECT_TRUE(mesh);
    if (!mesh) continue;
    NavHit hit;
    EXPECT_EQ(mesh->SamplePosition({0, 0, 0}, 2.0f, hit), c.floorInsideWalkable);
    const NavPath path = mesh->CalculatePath({-30, 0, 0}, {0, 0, 0});
    EXPECT_EQ(path.status,
              c.floorInsideWalkable ? NavPathStatus::Complete : NavPathStatus::Invalid);
  }
}

TEST(NavMeshTest, LowObstacleStillCarvesTheFloor) {
  // Lower than the climb height: without its own area it would merge into the floor.
  NavGeometry g = Plane();
  g.AddBox({0, 0.15f, 0}, {4, 0.3f, 4}, false);
  auto mesh = BuildOrFail(g);
  ASSERT_TRUE(mesh);
  NavHit hit;
  EXPECT_FALSE(mesh->SamplePosition({0, 0.3f, 0}, 2.4f, hit));
  ASSERT_TRUE(mesh->SamplePosition({0, 0.3f, 0}, 4.0f, hit));
  EXPECT_GE(hit.distance, 2.0f + kRadius - kEps);
  EXPECT_LE(hit.distance, 2.0f + kRadius + kSlack + kEps);
}

TEST(NavMeshTest, ClosestEdgeMatchesKnownWalls) {
  auto mesh = BuildOrFail(PlaneWithBox());
  ASSERT_TRUE(mesh);
  struct Case {
    const char* name;
    Vec3 point;
    float wallCoord;  // x or z of the wall or border the edge follows
    Vec3 normal;      // into the walkable area
  };
  const Case cases[] = {
      {"east of the box", {15, 0, 0}, 10, {1, 0, 0}},
      {"west of the box", {-14, 0, 5}, -10, {-1, 0, 0}},
      {"south of the box", {0, 0, -35}, -30, {0, 0, -1}},
      {"near the east border", {45, 0, 40}, 50, {-1, 0, 0}},
      {"near the north border", {-30, 0.3f, 47}, 50, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavHit hit;
    EXPECT_TRUE(mesh->FindClosestEdge(c.point, hit));
    EXPECT_TRUE(hit.hit);
    if (!hit.hit) continue;
    const bool alongX = c.normal.x != 0;
    const float inward = alongX ? c.normal.x : c.normal.z;
    const float nominal = c.wallCoord + inward * kRadius;
    const float edge = alongX ? hit.position.x : hit.position.z;
    const float point = alongX ? c.point.x : c.point.z;
    EXPECT_GE(Inset(edge, nominal, inward), -kEps);
    EXPECT_LE(Inset(edge, nominal, inward), kSlack + kEps);
    EXPECT_NEAR(hit.distance, std::abs(point - edge), kEps);
    EXPECT_NEAR(FlatDistance(hit.position, c.point), hit.distance, kEps);
    EXPECT_GT(Dot(hit.normal, c.normal), 0.99f);
    EXPECT_NEAR(hit.normal.Length(), 1.0f, 1e-4f);
  }
}

TEST(NavMeshTest, ClosestEdgeOnTheEdgeItselfStillHasANormal) {
  auto mesh = BuildOrFail(PlaneWithBox());
  ASSERT_TRUE(mesh);
  // Inside the band the radius takes off next to the box: the point lands on the edge itself.
  NavHit hit;
  ASSERT_TRUE(mesh->FindClosestEdge({10.2f, 0, 3}, hit));
  EXPECT_LT(hit.distance, kEps);
  EXPECT_GT(Dot(hit.normal, {1, 0, 0}), 0.99f);
}

TEST(NavMeshTest, EmptyMeshFailsEveryQuery) {
  NavMesh empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.PolygonCount(), 0);
  EXPECT_EQ(empty.TileCount(), 0);
  NavHit hit;
  hit.hit = true;
  EXPECT_FALSE(empty.SamplePosition({0, 0, 0}, 100.0f, hit));
  EXPECT_FALSE(hit.hit);
  hit.hit = true;
  EXPECT_FALSE(empty.FindClosestEdge({0, 0, 0}, hit));
  EXPECT_FALSE(hit.hit);
  NavPath path;
  path.status = NavPathStatus::Complete;
  path.corners.push_back({1, 2, 3});
  empty.CalculatePath({0, 0, 0}, {1, 0, 1}, path);
  EXPECT_EQ(path.status, NavPathStatus::Invalid);
  EXPECT_TRUE(path.corners.empty());
  empty.SetPlacementExtents({5, 5, 5});
  EXPECT_TRUE(empty.SaveToBytes().empty());

  Log::Clear();
  const test::TempDir dir("nav-empty");
  const auto file = dir / "empty.knav";
  EXPECT_FALSE(empty.Save(file.string()));
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "empty navigation mesh"));
}

TEST(NavMeshTest, PlacementExtentsDecideWhetherAnEndIsOnTheMesh) {
  auto mesh = BuildOrFail(Plane());
  ASSERT_TRUE(mesh);
  const Vec3 from{0, 0, 0}, beside{52.5f, 0, 0};  // 3 to 3.6 m beyond the east edge
  EXPECT_EQ(mesh->CalculatePath(from, beside).status, NavPathStatus::Invalid);
  mesh->SetPlacementExtents({4, 2, 4});
  const NavPath path = mesh->CalculatePath(from, beside);
  ASSERT_EQ(path.status, NavPathStatus::Complete);
  EXPECT_GE(Inset(path.corners.back().x, 49.5f, -1), -kEps);
  EXPECT_LE(Inset(path.corners.back().x, 49.5f, -1), kSlack + kEps);
  Log::Clear();
  mesh->SetPlacementExtents({-1, 2, 4});
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "placement extents"));
  EXPECT_EQ(mesh->PlacementExtents().x, 4.0f);
}

class NavMeshFileTest : public testing::Test {
 protected:
  void SetUp() override { Log::Clear(); }
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  test::TempDir dir_{"nav"};
};

TEST_F(NavMeshFileTest, SaveAndLoadGiveTheSamePaths) {
  for (const MeshVariant& v : {MeshVariant{"single tile", {}}, MeshVariant{"tiles", Tiled(64)}}) {
    SCOPED_TRACE(v.name);
    auto mesh = BuildOrFail(PlaneWithBox(), v.settings);
    ASSERT_TRUE(mesh);
    const std::string file = PathOf("mesh.knav");
    ASSERT_TRUE(mesh->Save(file));
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    Result<std::unique_ptr<NavMesh>> read = NavMesh::Load(file);
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_TRUE(read.error().empty());
    const std::unique_ptr<NavMesh>& loaded = read.value();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->PolygonCount(), mesh->PolygonCount());
    EXPECT_EQ(loaded->TileCount(), mesh->TileCount());
    EXPECT_EQ(loaded->BoundsMin(), mesh->BoundsMin());
    EXPECT_EQ(loaded->BoundsMax(), mesh->BoundsMax());
    EXPECT_EQ(loaded->AgentRadius(), mesh->AgentRadius());
    EXPECT_EQ(loaded->AgentHeight(), mesh->AgentHeight());
    EXPECT_EQ(loaded->AgentClimb(), mesh->AgentClimb());

    const NavPath before = mesh->CalculatePath({-30, 0, 0}, {30, 0, 0});
    const NavPath after = loaded->CalculatePath({-30, 0, 0}, {30, 0, 0});
    ASSERT_EQ(before.status, NavPathStatus::Complete);
    EXPECT_EQ(after.status, before.status);
    EXPECT_EQ(after.corners, before.corners);
    NavHit a, b;
    ASSERT_TRUE(mesh->FindClosestEdge({15, 0, 0}, a));
    ASSERT_TRUE(loaded->FindClosestEdge({15, 0, 0}, b));
    EXPECT_EQ(a.position, b.position);
    // Saving what was loaded gives the same file again.
    EXPECT_EQ(loaded->SaveToBytes(), mesh->SaveToBytes());
  }
}

std::uint64_t Fnv1a64(const std::vector<std::uint8_t>& bytes, size_t size) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

// Rewrites the trailing checksum so a change gets past it to the checks behind.
void Reseal(std::vector<std::uint8_t>& bytes) {
  const std::uint64_t sum = Fnv1a64(bytes, bytes.size() - 8);
  std::memcpy(bytes.data() + bytes.size() - 8, &sum, 8);
}

// File layout (docs/navigation.md): 48 byte header, then per tile a 4 byte size and the tile.
constexpr size_t kFirstTile = 48 + 4;

template <class T>
void Poke(std::vector<std::uint8_t>& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof(T));
}

TEST_F(NavMeshFileTest, DamagedFilesAreRejectedWithAnError) {
  auto mesh = BuildOrFail(PlaneWithBox(), Tiled(64));
  ASSERT_TRUE(mesh);
  const std::vector<std::uint8_t> good = mesh->SaveToBytes();
  ASSERT_GT(good.size(), kFirstTile + sizeof(dtMeshHeader));
  const size_t polys =
      kFirstTile + ((sizeof(dtMeshHeader) + 3) & ~size_t{3}) +
      ((12 * static_cast<size_t>(
                 reinterpret_cast<const dtMeshHeader*>(good.data() + kFirstTile)->vertCount) +
        3) &
       ~size_t{3});

  struct Case {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* expected;  // part of the error text
  };
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "too short"},
      {"four bytes", [](auto& b) { b.resize(4); }, "too short"},
      {"header cut", [](auto& b) { b.resize(40); }, "truncated"},
      {"cut in half", [](auto& b) { b.resize(b.size() / 2); }, "checksum"},
      {"last byte missing", [](auto& b) { b.pop_back(); }, "checksum"},
      {"foreign file", [](auto& b) { b[0] = 'X'; }, "not a navigation mesh"},
      {"newer format", [](auto& b) { Poke<std::uint32_t>(b, 4, 99); }, "format version 99"},
      {"flipped bit", [](auto& b) { b[b.size() / 2] ^= 0x10; }, "checksum"},
      {"tile count too large",
       [](auto& b) {
         Poke<std::uint32_t>(b, 12, 100000);
         Reseal(b);
       },
       "tile count"},
      {"tile size past the end",
       [](auto& b) {
         Poke<std::uint32_t>(b, 48, 0x7fffffff);
         Reseal(b);
       },
       "past the end"},
      {"bytes after the tiles",
       [](auto& b) {
         b.insert(b.end() - 8, 16, 0);
         Reseal(b);
       },
       "unexpected bytes"},
      {"tile magic",
       [](auto& b) {
         Poke<int>(b, kFirstTile + offsetof(dtMeshHeader, magic), 1234);
         Reseal(b);
       },
       "bad magic"},
      {"tile polygon count",
       [](auto& b) {
         Poke<int>(b, kFirstTile + offsetof(dtMeshHeader, polyCount), 70000);
         Reseal(b);
       },
       "tile 0"},
      {"tile position",
       [](auto& b) {
         Poke<int>(b, kFirstTile + offsetof(dtMeshHeader, x), std::numeric_limits<int>::min());
         Reseal(b);
       },
       "tile position"},
      {"polygon vertex index",
       [&](auto& b) {
         Poke<unsigned short>(b, polys + offsetof(dtPoly, verts), 0xfff0);
         Reseal(b);
       },
       "missing vertex"},
      {"polygon neighbour",
       [&](auto& b) {
         Poke<unsigned short>(b, polys + offsetof(dtPoly, neis), 0x7ff0);
         Reseal(b);
       },
       "missing neighbour"},
      {"agent size",
       [](auto& b) {
         Poke<float>(b, 36, std::nanf(""));
         Reseal(b);
       },
       "agent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes = good;
    c.damage(bytes);
    Log::Clear();
    Result<std::unique_ptr<NavMesh>> r = NavMesh::LoadFromBytes(bytes, "damaged.knav");
    EXPECT_FALSE(r.ok());
    std::string error = r.error();
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    EXPECT_NE(error.find("damaged.knav"), std::string::npos) << error;
    EXPECT_TRUE(Log::Contains(LogLevel::Error, c.expected));

    // The same through a file on disk.
    const std::string file = PathOf("damaged.knav");
    test::WriteBytes(file, bytes);
    r = NavMesh::Load(file);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
    EXPECT_EQ(r.failure().file, file);
  }
  // The undamaged bytes still load, so the failures above are the damage's doing.
  Result<std::unique_ptr<NavMesh>> r = NavMesh::LoadFromBytes(good);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(r.value(), nullptr);
}

TEST_F(NavMeshFileTest, MissingFileOrFolderGivesAnError) {
  for (const std::string& path : {PathOf("nothing.knav"), dir_.path().string()}) {
    Result<std::unique_ptr<NavMesh>> r = NavMesh::Load(path);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(path), std::string::npos) << r.error();
  }
}

TEST_F(NavMeshFileTest, SaveIntoMissingFolderFails) {
  auto mesh = BuildOrFail(Plane());
  ASSERT_TRUE(mesh);
  EXPECT_FALSE(mesh->Save(PathOf("no/such/folder/mesh.knav")));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "cannot write"));
}

}  // namespace
}  // namespace kerb
