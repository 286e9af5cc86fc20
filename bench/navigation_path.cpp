// Navigation mesh costs on a city: building the mesh, and path, sample and closest-edge queries
// on it. The city is 20 by 20 blocks at a 100 m pitch (2 km square): each 60 m block holds four
// buildings (obstacles) with alleys between them, 40 m avenues run between the blocks, and an
// island off the city's edge serves as the unreachable goal.
#include <benchmark/benchmark.h>

#include <random>

#include "engine/base/Log.h"
#include "engine/navigation/NavMeshBuilder.h"

namespace {

using kerb::NavGeometry;
using kerb::NavHit;
using kerb::NavMesh;
using kerb::NavMeshBuilder;
using kerb::NavMeshSettings;
using kerb::NavPath;
using kerb::NavPathStatus;
using kerb::Vec3;

constexpr int kBlocks = 20;
constexpr float kPitch = 100.0f;
constexpr float kBlock = 60.0f;
constexpr float kCity = kBlocks * kPitch;

NavGeometry City() {
  NavGeometry g;
  g.AddQuad({kCity / 2, 0, kCity / 2}, {kCity, kCity});
  std::mt19937 rng(1234);
  std::uniform_real_distribution<float> height(8.0f, 60.0f), shrink(0.0f, 4.0f);
  const float building = (kBlock - 8.0f) / 2;  // four per block, 8 m alleys
  for (int bx = 0; bx < kBlocks; ++bx) {
    for (int bz = 0; bz < kBlocks; ++bz) {
      const float x0 = bx * kPitch + (kPitch - kBlock) / 2,
                  z0 = bz * kPitch + (kPitch - kBlock) / 2;
      for (int i = 0; i < 4; ++i) {
        const float cx = x0 + building / 2 + (i & 1) * (building + 8.0f);
        const float cz = z0 + building / 2 + (i >> 1) * (building + 8.0f);
        const float h = height(rng);
        const float w = building - shrink(rng), d = building - shrink(rng);
        g.AddBox({cx, h / 2 - 1.0f, cz}, {w, h, d}, false);  // foundations 1 m deep
      }
    }
  }
  g.AddQuad({kCity + 200, 0, kCity / 2}, {50, 50});
  return g;
}

const NavGeometry& CityGeometry() {
  static const NavGeometry geometry = City();
  return geometry;
}

const NavMesh& CityMesh() {
  static const std::unique_ptr<NavMesh> mesh = [] {
    kerb::Result<kerb::NavMeshBuild> r = NavMeshBuilder::Build(CityGeometry(), NavMeshSettings{});
    if (!r.ok()) {
      kerb::Log::Error("navigation bench: {}", r.error());
      return std::make_unique<NavMesh>();
    }
    return std::move(r->mesh);
  }();
  return *mesh;
}

// Points on the streets, from a fixed seed so every run asks the same questions.
std::vector<Vec3> StreetPoints(int count) {
  const NavMesh& mesh = CityMesh();
  std::vector<Vec3> points;
  std::mt19937 rng(42);
  std::uniform_real_distribution<float> coord(0.0f, kCity);
  NavHit hit;
  while (static_cast<int>(points.size()) < count && !mesh.Empty()) {
    if (mesh.SamplePosition({coord(rng), 0, coord(rng)}, 2.0f, hit)) points.push_back(hit.position);
  }
  return points;
}

// Arguments: build threads (0: one per core, at most 8) and cell size in centimetres.
void BM_BuildCity(benchmark::State& state) {
  NavMeshSettings settings;
  settings.buildThreads = static_cast<int>(state.range(0));
  settings.cellSize = static_cast<float>(state.range(1)) / 100.0f;
  const NavGeometry& geometry = CityGeometry();
  int polygons = 0, tiles = 0;
  for (auto _ : state) {
    kerb::Result<kerb::NavMeshBuild> r = NavMeshBuilder::Build(geometry, settings);
    if (!r.ok()) {
      state.SkipWithError(r.error().c_str());
      return;
    }
    polygons = r->mesh->PolygonCount();
    tiles = r->mesh->TileCount();
    benchmark::DoNotOptimize(r->mesh.get());
  }
  state.counters["polygons"] = polygons;
  state.counters["tiles"] = tiles;
  state.counters["triangles"] = geometry.TriangleCount();
}
BENCHMARK(BM_BuildCity)
    ->Args({1, 30})
    ->Args({0, 30})
    ->Args({0, 50})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Paths between street points at most maxLength apart as the crow flies (0: any distance).
void BM_CityPath(benchmark::State& state) {
  const NavMesh& mesh = CityMesh();
  const float maxLength = static_cast<float>(state.range(0));
  const std::vector<Vec3> points = StreetPoints(2000);
  std::vector<std::pair<Vec3, Vec3>> pairs;
  for (size_t i = 0; i + 1 < points.size() && pairs.size() < 256; ++i) {
    for (size_t j = i + 1; j < points.size() && pairs.size() < 256; j += 97) {
      if (maxLength == 0 || kerb::Distance(points[i], points[j]) <= maxLength) {
        pairs.emplace_back(points[i], points[j]);
        break;
      }
    }
  }
  if (pairs.empty()) {
    state.SkipWithError("no street points");
    return;
  }
  NavPath path;
  size_t next = 0, corners = 0, complete = 0, paths = 0;
  double length = 0;
  for (auto _ : state) {
    const auto& [from, to] = pairs[next];
    next = (next + 1) % pairs.size();
    mesh.CalculatePath(from, to, path);
    corners += path.corners.size();
    complete += path.status == NavPathStatus::Complete;
    length += path.Length();
    ++paths;
  }
  state.counters["corners"] = static_cast<double>(corners) / paths;
  state.counters["metres"] = length / paths;
  state.counters["complete%"] = 100.0 * complete / paths;
}
BENCHMARK(BM_CityPath)->Arg(200)->Arg(800)->Arg(0)->Unit(benchmark::kMicrosecond);

// The worst case: the goal is on the island, so the search visits every reachable polygon
// before settling for the nearest point.
void BM_CityPathToUnreachable(benchmark::State& state) {
  const NavMesh& mesh = CityMesh();
  const std::vector<Vec3> points = StreetPoints(64);
  if (points.empty()) {
    state.SkipWithError("no street points");
    return;
  }
  const Vec3 island{kCity + 200, 0, kCity / 2};
  NavPath path;
  size_t next = 0, partial = 0, paths = 0;
  for (auto _ : state) {
    mesh.CalculatePath(points[next], island, path);
    next = (next + 1) % points.size();
    partial += path.status == NavPathStatus::Partial;
    ++paths;
  }
  state.counters["partial%"] = 100.0 * partial / paths;
}
BENCHMARK(BM_CityPathToUnreachable)->Unit(benchmark::kMillisecond);

void BM_CitySamplePosition(benchmark::State& state) {
  const NavMesh& mesh = CityMesh();
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> coord(0.0f, kCity);
  std::vector<Vec3> queries(1024);
  for (Vec3& q : queries) q = {coord(rng), 1.0f, coord(rng)};
  const float maxDistance = static_cast<float>(state.range(0));
  NavHit hit;
  size_t next = 0, hits = 0, count = 0;
  for (auto _ : state) {
    hits += mesh.SamplePosition(queries[next], maxDistance, hit);
    next = (next + 1) % queries.size();
    ++count;
  }
  state.counters["hit%"] = 100.0 * hits / count;
}
BENCHMARK(BM_CitySamplePosition)->Arg(2)->Arg(20)->Unit(benchmark::kMicrosecond);

void BM_CityClosestEdge(benchmark::State& state) {
  const NavMesh& mesh = CityMesh();
  const std::vector<Vec3> points = StreetPoints(1024);
  if (points.empty()) {
    state.SkipWithError("no street points");
    return;
  }
  NavHit hit;
  size_t next = 0;
  double distance = 0;
  size_t count = 0;
  for (auto _ : state) {
    mesh.FindClosestEdge(points[next], hit);
    next = (next + 1) % points.size();
    distance += hit.distance;
    ++count;
  }
  state.counters["metres"] = distance / count;
}
BENCHMARK(BM_CityClosestEdge)->Unit(benchmark::kMicrosecond);

}  // namespace
