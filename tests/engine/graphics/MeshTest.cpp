// Tests of the primitive meshes (size, outward winding, valid indices) and of building meshes
// out of transformed pieces.
#include <gtest/gtest.h>

#include "engine/graphics/Mesh.h"

namespace kerb {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float tol = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Every triangle winds clockwise seen from outside: its normal (by the engine's rule) points
// the same way as its vertices' normals.
void ExpectOutwardWinding(const Mesh& m) {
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
    std::string why;
    EXPECT_TRUE(c.mesh->Validate(&why)) << why;
    EXPECT_GE(c.mesh->triangleCount(), c.minTriangles);
    ExpectNear(c.mesh->bounds().size(), c.size, 1e-3f);
    ExpectNear(c.mesh->bounds().center, {}, 1e-3f);
    EXPECT_EQ(c.mesh->uvs.size(), c.mesh->vertices.size());
    ExpectOutwardWinding(*c.mesh);
  }
}

TEST(MeshTest, QuadFacesACameraLookingAlongZ) {
  auto q = Mesh::Quad();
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
  std::string why;
  ASSERT_TRUE(car.Validate(&why)) << why;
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
  std::string why;
  EXPECT_FALSE(m.Validate(&why));
  EXPECT_NE(why.find("index 3"), std::string::npos);
  m.indices = {0, 1};
  EXPECT_FALSE(m.Validate(&why));
}

}  // namespace
}  // namespace kerb
