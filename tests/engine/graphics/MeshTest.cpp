// Tests of the primitive meshes (size, outward winding, valid indices), of building meshes
// out of transformed pieces, and of merged meshes in scene files.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/core/World.h"
#include "engine/geometry/Mesh.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/MaterialLibrary.h"
#include "engine/graphics/MeshFilter.h"
#include "tests/support/ExpectNear.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

using test::ExpectNear;

// One unit normal per vertex: a mesh without normals would be drawn unlit, so empty counts as bad.
void ExpectNormals(const Mesh& m) {
  ASSERT_FALSE(m.vertices.empty()) << m.name << " has no vertices";
  ASSERT_EQ(m.normals.size(), m.vertices.size()) << m.name << " lacks normals";
  for (size_t i = 0; i < m.normals.size(); ++i)
    ASSERT_NEAR(m.normals[i].Length(), 1.0f, 1e-4f) << "normal " << i << " of " << m.name;
}

// Every triangle winds clockwise seen from outside: its normal (by the engine's rule) points
// the same way as its vertices' normals.
void ExpectOutwardWinding(const Mesh& m) {
  ExpectNormals(m);
  if (m.normals.size() != m.vertices.size()) return;
  for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
    Vec3 a = m.vertices[m.indices[t]], b = m.vertices[m.indices[t + 1]], c = m.vertices[m.indices[t + 2]];
    Vec3 face = Cross(b - a, c - a);
    if (face.Length() < 1e-9f) continue;
    Vec3 n = m.normals[m.indices[t]] + m.normals[m.indices[t + 1]] + m.normals[m.indices[t + 2]];
    ASSERT_GT(Dot(face, n), 0) << "triangle " << t / 3 << " of " << m.name << " faces inward";
  }
}

TEST(MeshTest, PrimitivesHaveTheirSizeAndFaceOutward) {
  struct Case {
    std::shared_ptr<Mesh> mesh;
    Vec3 size;
    size_t minTriangles;
  };
  const std::vector<Case> cases = {
      {Mesh::Box({2, 1, 4}), {2, 1, 4}, 12},
      {Mesh::Cylinder(0.5f, 2, 16), {1, 2, 1}, 16 * 4},
      {Mesh::Sphere(1, 24, 16), {2, 2, 2}, 24 * 16},
      {Mesh::Plane(10, 6, 5), {10, 0, 6}, 50},
      {Mesh::Quad(2, 3), {2, 3, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mesh->name);
    EXPECT_EQ(c.mesh->Validate().error(), "");
    EXPECT_GE(c.mesh->triangleCount(), c.minTriangles);
    ExpectNear(c.mesh->bounds().size(), c.size, 1e-3f);
    ExpectNear(c.mesh->bounds().center, {}, 1e-3f);
    EXPECT_EQ(c.mesh->uvs.size(), c.mesh->vertices.size());
    ExpectOutwardWinding(*c.mesh);
  }
}

TEST(MeshTest, QuadFacesACameraLookingAlongZ) {
  auto q = Mesh::Quad();
  ExpectNormals(*q);
  for (Vec3 n : q->normals) ExpectNear(n, Vec3::Back());
}

TEST(MeshTest, PrimitiveByNameIsSharedAndUnknownNamesGiveNull) {
  EXPECT_EQ(Mesh::Primitive("Cube"), Mesh::Primitive("Cube"));
  EXPECT_NE(Mesh::Primitive("Box"), nullptr);
  EXPECT_EQ(Mesh::Primitive("Teapot"), nullptr);
}

TEST(MeshTest, AppendPlacesPiecesAndKeepsFacesOutward) {
  Mesh car("Car");
  car.Append(*Mesh::Box({2, 0.5f, 4}), {0, 0.5f, 0});
  const size_t bodyTriangles = car.triangleCount();
  // A wheel: a cylinder turned onto its side, as its own material slot.
  car.Append(*Mesh::Cylinder(0.4f, 0.3f, 12), {1, 0.4f, 1.5f}, Quat::Euler(0, 0, 90), Vec3::One(), true);
  // A mirrored copy must not turn inside out.
  car.Append(*Mesh::Cylinder(0.4f, 0.3f, 12), {-1, 0.4f, 1.5f}, Quat::Euler(0, 0, 90), {-1, 1, 1}, true);
  ASSERT_EQ(car.Validate().error(), "");
  EXPECT_EQ(car.subMeshCount(), 3);
  EXPECT_EQ(car.GetSubMesh(0).count, bodyTriangles * 3);
  EXPECT_EQ(car.GetSubMesh(1).start, bodyTriangles * 3);
  ExpectNear(car.bounds().max(), {1.15f, 0.8f, 2}, 1e-3f);
  ExpectNear(car.bounds().min(), {-1.15f, 0, -2}, 1e-3f);
  ExpectOutwardWinding(car);
}

TEST(MeshTest, ValidateCatchesBadIndices) {
  Mesh m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  m.indices = {0, 1, 3};
  Result<void> r = m.Validate();
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("index 3"), std::string::npos) << r.error();
  m.indices = {0, 1};
  EXPECT_EQ(m.Validate().error(), "the index count is not a multiple of 3");
}

// {"parts": [...]}: the pieces placed, turned, scaled and painted into one mesh.
TEST(MeshTest, MergedMeshFromASceneFilePlacesAndPaintsItsParts) {
  World world;
  Result<void> r = world.LoadSceneJson("Merged", R"({"objects": [{"name": "Prop", "components": [
      {"type": "MeshFilter", "fields": {"mesh": {"parts": [
        {"mesh": "Box", "position": [10, 0, 0], "scale": [2, 1, 1], "color": [1, 0, 0]},
        {"mesh": {"primitive": "Cylinder", "segments": 8}, "position": [0, 5, 0], "rotation": [0, 0, 90], "color": "#00FF00"}
      ]}}}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto mesh = world.Find("Prop")->GetComponent<MeshFilter>()->sharedMesh;
  ASSERT_TRUE(mesh);
  auto box = Mesh::Box();
  auto cyl = Mesh::Cylinder(0.5f, 2.0f, 8);
  ASSERT_EQ(mesh->vertexCount(), box->vertexCount() + cyl->vertexCount());
  ASSERT_EQ(mesh->colors.size(), mesh->vertexCount());
  EXPECT_EQ(mesh->subMeshCount(), 1);
  EXPECT_EQ(mesh->Validate().error(), "");
  ExpectOutwardWinding(*mesh);
  const size_t nb = box->vertexCount();
  for (size_t i = 0; i < mesh->vertexCount(); ++i) {
    const Vec3 v = mesh->vertices[i];
    if (i < nb) {
      EXPECT_EQ(mesh->colors[i].r, 1.0f);
      EXPECT_NEAR(std::fabs(v.x - 10), 1.0f, 1e-4f);  // the box, twice as wide, at x 10
    } else {
      EXPECT_EQ(mesh->colors[i].g, 1.0f);
      EXPECT_LE(std::fabs(v.y - 5), 0.5f + 1e-4f);  // the cylinder lies along x at y 5
      EXPECT_LE(std::fabs(v.x), 1.0f + 1e-4f);
    }
  }
  // The same template copy shares its mesh; nothing is rebuilt per copy.
  EXPECT_EQ(world.Instantiate(*world.Find("Prop"))->GetComponent<MeshFilter>()->sharedMesh, mesh);
}

// The meshes the game ships: each one lit by a normal per vertex, facing out.
TEST(MeshTest, ShippedMeshFilesHaveOutwardNormals) {
  WorldOptions options;
  options.contentDir = KERBSIDE_CONTENT_DIR;
  World world(options);
  MaterialLibrary& lib = world.Module<GraphicsWorld>().materials();
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KERBSIDE_CONTENT_DIR) / "meshes")) {
    if (entry.path().extension() != ".json") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    auto mesh = lib.GetMesh(name);
    EXPECT_TRUE(mesh) << "the shipped mesh does not load";
    if (!mesh) continue;
    ExpectOutwardWinding(*mesh);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no mesh files found in the content";
}

TEST(MeshTest, BadMergedMeshesAreRefusedWithTheirPart) {
  struct Case {
    const char* mesh;
    const char* message;
  };
  const std::vector<Case> cases = {
      {R"({"parts": []})", "non-empty"},
      {R"({"parts": [{"position": [0, 0, 0]}]})", "part 0"},
      {R"({"parts": [{"mesh": "Box"}, {"mesh": "Teapot"}]})", "part 1: unknown mesh 'Teapot'"},
      {R"({"parts": [{"mesh": "Box", "colour": [1, 0, 0]}]})", "unknown key 'colour'"},
      {R"({"parts": [{"mesh": {"parts": [{"mesh": "Box"}]}}]})", "cannot be merged"},
      {R"({"parts": [{"mesh": "Box"}], "size": 2})", "unknown mesh key 'size'"},
  };
  for (const Case& c : cases) {
    World world;
    Result<void> r = world.LoadSceneJson("Bad", std::string(R"({"objects": [{"name": "P", "components": [
        {"type": "MeshFilter", "fields": {"mesh": )") + c.mesh + "}}]}]}");
    EXPECT_FALSE(r.ok()) << c.mesh;
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
}

// Meshes by name from content/meshes: read once and shared; a bad or self-naming file is
// reported and gives no mesh (the scene that names it fails to load with the name).
TEST(MeshTest, MeshFilesOfTheContentAreSharedByName) {
  const test::TempDir dir("mesh-files");
  std::filesystem::create_directories(dir / "meshes");
  auto write = [&](const char* name, const char* text) { test::WriteText(dir / "meshes" / name, text); };
  write("Post.json", R"({"comment": "a post", "parts": [{"mesh": "Box", "scale": [0.2, 1, 0.2], "color": [1, 1, 0]}]})");
  write("Loop.json", R"({"parts": [{"mesh": "Loop"}]})");
  write("Broken.json", "{\"parts\": [");
  WorldOptions options;
  options.contentDir = dir.path();
  World world(options);
  Log::Clear();
  MaterialLibrary& lib = world.Module<GraphicsWorld>().materials();
  auto post = lib.GetMesh("Post");
  ASSERT_TRUE(post);
  EXPECT_EQ(post->vertexCount(), Mesh::Box()->vertexCount());
  ExpectOutwardWinding(*post);
  EXPECT_EQ(lib.GetMesh("Post"), post);
  EXPECT_FALSE(lib.GetMesh("Loop"));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "contains itself"));
  EXPECT_FALSE(lib.GetMesh("Broken"));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "not valid JSON"));
  EXPECT_FALSE(lib.GetMesh("../meshes/Post"));
  Result<void> r = world.LoadSceneJson("S", R"({"objects": [{"name": "A", "components": [
      {"type": "MeshFilter", "fields": {"mesh": "Post"}}]}, {"name": "B", "components": [
      {"type": "MeshFilter", "fields": {"mesh": "Post"}}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(world.Find("A")->GetComponent<MeshFilter>()->sharedMesh, world.Find("B")->GetComponent<MeshFilter>()->sharedMesh);
  Result<void> bad = world.LoadSceneJson("T", R"({"objects": [{"name": "A", "components": [
      {"type": "MeshFilter", "fields": {"mesh": "Nothing"}}]}]})");
  EXPECT_FALSE(bad.ok());
  EXPECT_NE(bad.error().find("unknown mesh 'Nothing'"), std::string::npos) << bad.error();
}

}  // namespace
}  // namespace kerb

namespace kerb {
namespace {

// The texture coordinates a tiled mesh gives at the point nearest `p` on a face with normal `n`.
Vec2 UvAt(const Mesh& m, Vec3 p, Vec3 n) {
  size_t best = 0;
  float bestD = 1e30f;
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    if (Dot(m.normals[i], n) < 0.99f) continue;
    float d = (m.vertices[i] - p).SqrLength();
    if (d < bestD) bestD = d, best = i;
  }
  return m.uvs[best];
}

TEST(MeshTest, TiledCoordinatesRunInMetresFromTheLowestCorner) {
  auto box = Mesh::Box({8, 6.4f, 2});
  box->MapUvsInMetres(3.2f);
  struct Case {
    Vec3 corner;
    Vec3 normal;
    Vec2 uv;
  };
  const Case cases[] = {
      {{4, 3.2f, 1}, Vec3::Up(), {2.5f, 0.625f}},        // top: x and z
      {{4, 3.2f, -1}, Vec3::Back(), {2.5f, 2.0f}},       // front: x and height, two storeys
      {{-4, -3.2f, -1}, Vec3::Back(), {0, 0}},           // front's lower left corner
      {{4, -3.2f, 1}, Vec3::Right(), {0.625f, 0}},       // side: z and height
  };
  for (const Case& c : cases) {
    Vec2 uv = UvAt(*box, c.corner, c.normal);
    EXPECT_NEAR(uv.x, c.uv.x, 1e-5f);
    EXPECT_NEAR(uv.y, c.uv.y, 1e-5f);
  }
}

TEST(MeshTest, SceneFilesTileByMetresAndRefuseBadTiles) {
  World world;
  Result<void> ok = world.LoadSceneJson("Tiles", R"({"objects": [
    {"name": "Lot", "components": [{"type": "MeshFilter", "fields": {"mesh": {"primitive": "Plane", "width": 40, "depth": 20, "tile": 4}}}]},
    {"name": "Post", "components": [{"type": "MeshFilter", "fields": {"mesh": {"primitive": "Cylinder", "radius": 0.5, "height": 3, "tile": 1}}}]}]})");
  ASSERT_TRUE(ok.ok()) << ok.error();
  const Mesh& lot = *world.Find("Lot")->GetComponent<MeshFilter>()->sharedMesh;
  float maxU = 0, maxV = 0;
  for (Vec2 uv : lot.uvs) maxU = std::max(maxU, uv.x), maxV = std::max(maxV, uv.y);
  EXPECT_NEAR(maxU, 10, 1e-4f);
  EXPECT_NEAR(maxV, 5, 1e-4f);
  const Mesh& post = *world.Find("Post")->GetComponent<MeshFilter>()->sharedMesh;
  float postU = 0, postV = 0;
  for (Vec2 uv : post.uvs) postU = std::max(postU, uv.x), postV = std::max(postV, uv.y);
  EXPECT_NEAR(postU, kPi, 1e-3f);  // round a 0.5 m post: pi metres
  EXPECT_NEAR(postV, 3, 1e-4f);
  for (const char* bad : {R"("tile": 0)", R"("tile": "big")"}) {
    Result<void> r = world.LoadSceneJson(
        "Bad", std::string(R"({"objects": [{"name": "B", "components": [{"type": "MeshFilter", "fields": {"mesh": {"primitive": "Box", )") +
                   bad + "}}}]}]}");
    EXPECT_FALSE(r.ok()) << bad;
    EXPECT_NE(r.error().find("tile"), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace kerb
