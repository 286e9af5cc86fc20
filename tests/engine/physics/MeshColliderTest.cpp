// Mesh colliders from a model's mesh on real Bullet: facing, scene fields, edits, bad meshes.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestScene.h"
#include "engine/base/Json.h"
#include "engine/base/Log.h"

namespace kerb::test {
namespace {

struct ModelCase {
  const char* name;
  std::shared_ptr<Mesh> mesh;
};

class MeshColliderModelTest : public ::testing::TestWithParam<ModelCase> {};

// Our triangles face out of the shape (Cross(b - a, c - a)); a model's face its normals.
TEST_P(MeshColliderModelTest, TrianglesFaceTheWayTheMeshNormalsDo) {
  const ModelCase& c = GetParam();
  World world;
  GameObject* o = world.CreateObject("Model");
  o->transform().SetPosition({3, 1, -2});
  o->transform().SetRotation(Quat::Euler(0, 30, 0));
  auto* mc = o->AddComponent<MeshCollider>();
  mc->SetMesh(c.mesh);
  std::vector<Vec3> v;
  std::vector<int> idx;
  mc->AppendTriangles(v, idx);
  ASSERT_EQ(idx.size(), c.mesh->indices.size());
  for (size_t t = 0; t < idx.size(); t += 3) {
    Vec3 n = Cross(v[idx[t + 1]] - v[idx[t]], v[idx[t + 2]] - v[idx[t]]);
    Vec3 meshNormal = o->transform().TransformDirection(c.mesh->normals[c.mesh->indices[t]]);
    EXPECT_GT(Dot(n, meshNormal), 0) << "triangle " << t / 3;
  }
  Bounds expected = c.mesh->bounds().TransformedBy(o->transform());
  EXPECT_NEAR(Distance(mc->bounds().center, expected.center), 0, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Meshes, MeshColliderModelTest,
                         ::testing::Values(ModelCase{"Plane", Mesh::Plane(20, 20, 4)}, ModelCase{"Box", Mesh::Box({2, 1, 4})},
                                           ModelCase{"Cylinder", Mesh::Cylinder(1, 2, 12)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshColliderTest, BodyRestsOnAModelMeshFromTheSceneFile) {
  World world;
  Result<void> r = world.LoadSceneJson("Yard", R"({"objects": [
    {"name": "Floor", "position": [0, 1, 0],
     "components": [{"type": "MeshCollider", "fields": {"mesh": {"primitive": "Plane", "width": 40, "depth": 40}}}]},
    {"name": "Crate", "position": [2, 4, 3],
     "components": [{"type": "BoxCollider"}, {"type": "RigidBody"}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* mc = world.Find("Floor")->GetComponent<MeshCollider>();
  ASSERT_TRUE(mc->sharedMesh);
  StepSeconds(world, 3.0f);
  EXPECT_NEAR(world.Find("Crate")->transform().position().y, 1.5f, 0.02f);
  RaycastHit hit;
  ASSERT_TRUE(world.Module<PhysicsWorld>().Raycast({-15, 5, 15}, {0, -1, 0}, hit));
  EXPECT_EQ(hit.collider, mc);
  EXPECT_NEAR(hit.point.y, 1, 1e-4f);
}

// The physics tests link no drawing module: a mesh name finds the primitives only, and any other
// name is refused with the message that lists what a name may be.
TEST(MeshColliderTest, AMeshNameWithoutTheDrawingModuleFindsThePrimitives) {
  struct Case {
    const char* mesh;
    bool ok;
  };
  const Case cases[] = {{"Box", true}, {"Quad", true}, {"TrafficCone", false}};
  for (const Case& c : cases) {
    World world;
    Result<void> r = world.LoadSceneJson("Yard", std::string(R"({"objects": [{"name": "Floor", "components":
      [{"type": "MeshCollider", "fields": {"mesh": ")") + c.mesh + R"("}}]}]})");
    EXPECT_EQ(r.ok(), c.ok) << c.mesh << ": " << r.error();
    if (c.ok) {
      EXPECT_EQ(world.Find("Floor")->GetComponent<MeshCollider>()->sharedMesh, Mesh::Primitive(c.mesh)) << c.mesh;
    } else {
      EXPECT_NE(r.error().find("unknown mesh 'TrafficCone'"), std::string::npos) << r.error();
    }
  }
}

TEST(MeshColliderTest, EditedMeshMovesTheCollisionOnceMarkedChanged) {
  World world;
  auto mesh = Mesh::Plane(10, 10, 2);
  GameObject* o = world.CreateObject("Floor");
  o->AddComponent<MeshCollider>()->SetMesh(mesh);
  PhysicsWorld& pw = world.Module<PhysicsWorld>();
  RaycastHit hit;
  ASSERT_TRUE(pw.Raycast({1, 5, 1}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 0, 1e-4f);
  mesh->TransformVertices({0, 2, 0});  // marks the mesh changed
  world.Step(0.02f);
  ASSERT_TRUE(pw.Raycast({1, 5, 1}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 2, 1e-4f);
  // Taking the model away brings the primitive back (a 10 m plane at the object).
  o->GetComponent<MeshCollider>()->sharedMesh = nullptr;
  world.Step(0.02f);
  ASSERT_TRUE(pw.Raycast({1, 5, 1}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 0, 1e-4f);
}

TEST(MeshColliderTest, BadTrianglesAreDroppedWithAnError) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  World world;
  auto mesh = std::make_shared<Mesh>("Broken");
  mesh->vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {nan, 0, 0}};
  mesh->indices = {0, 2, 1, 0, 3, 2, 0, 9, 1, 0, 4, 1, 2};  // two good, one out of range, one NaN, a stray index
  mesh->MarkChanged();
  GameObject* o = world.CreateObject("Floor");
  auto* mc = o->AddComponent<MeshCollider>();
  Log::Clear();
  mc->SetMesh(mesh);
  EXPECT_EQ(mc->indices().size(), 6u);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "3 triangle(s) of mesh 'Broken'"));
  GameObject* box = MakeBox(world, "Box", {0, 2, 0}, {1, 1, 1}, 1);
  StepSeconds(world, 2.0f);
  EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
  // The same through SetTriangles.
  Log::Clear();
  mc->SetTriangles({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 2, 1, 0, 1, 7});
  EXPECT_FALSE(mc->sharedMesh);
  EXPECT_EQ(mc->indices().size(), 3u);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "1 triangle(s)"));
}

}  // namespace
}  // namespace kerb::test
