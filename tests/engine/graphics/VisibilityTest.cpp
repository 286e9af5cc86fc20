// Tests of the visibility pass with its static index: renderer bounds follow their parents,
// static renderers that move are tested from then on, and the pass finds exactly what testing
// every renderer against every camera finds.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"
#include "tests/support/ExpectNear.h"
#include "tests/support/TestCamera.h"

namespace kerb {

using test::ExpectNear;

// Counts the notifications its object receives.
class VisibilityCounter : public Component {
  KERB_COMPONENT(VisibilityCounter)
 public:
  int visible = 0, invisible = 0;
  void OnVisible() override { ++visible; }
  void OnInvisible() override { ++invisible; }
};
KERB_REGISTER_COMPONENT(VisibilityCounter)

namespace {

constexpr float kDt = 1 / 60.f;

MeshRenderer* MakeBox(World& world, const char* name, Vec3 pos, GameObject* parent = nullptr) {
  GameObject* o = world.CreateObject(name, parent);
  o->transform().SetLocalPosition(pos);
  o->AddComponent<MeshFilter>()->SetMesh(Mesh::Box());
  return o->AddComponent<MeshRenderer>();
}

Camera* MakeCamera(World& world, Vec3 pos = {}) { return test::MakeCamera(world, "Cam", "MainCamera", pos); }

TEST(VisibilityTest, MovingAParentMovesItsChildrensBounds) {
  World world;
  GameObject* car = world.CreateObject("Car");
  MeshRenderer* door = MakeBox(world, "Door", {1, 0, 0}, car);
  MeshRenderer* handle = MakeBox(world, "Handle", {0, 0, 2}, &door->gameObject());
  ExpectNear(handle->bounds().center, {1, 0, 2});  // cached now
  car->transform().SetPosition({10, 0, 0});
  ExpectNear(door->bounds().center, {11, 0, 0});
  ExpectNear(handle->bounds().center, {11, 0, 2});
  car->transform().SetRotation(Quat::Euler(0, 90, 0));  // the door's +x becomes -z
  ExpectNear(handle->bounds().center, {12, 0, -1});
  car->transform().SetLocalScale({1, 3, 1});
  ExpectNear(handle->bounds().extents, {0.5f, 1.5f, 0.5f});
  // A bigger mesh on the same, unmoved transform.
  Mesh big = *Mesh::Box();
  for (Vec3& v : big.vertices) v = v * 4.0f;
  big.RecalculateBounds();
  handle->GetComponent<MeshFilter>()->SetMesh(std::make_shared<Mesh>(big));
  ExpectNear(handle->bounds().extents, {2, 6, 2});
}

TEST(VisibilityTest, StaticRendererMovedIntoViewIsSeenThatFrameAndLeavesTheIndex) {
  World world;
  MakeCamera(world);
  MeshRenderer* ahead = MakeBox(world, "Ahead", {0, 0, 10});
  MeshRenderer* behind = MakeBox(world, "Behind", {0, 0, -10});
  GameObject* group = world.CreateObject("Group");
  MeshRenderer* grouped = MakeBox(world, "Grouped", {100, 0, 0}, group);
  auto* counter = behind->gameObject().AddComponent<VisibilityCounter>();
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  gw.IndexStaticRenderers();
  world.Step(kDt);
  EXPECT_EQ(gw.staticIndex().size(), 3u);
  EXPECT_TRUE(ahead->isVisible());
  EXPECT_FALSE(behind->isVisible());
  EXPECT_FALSE(grouped->isVisible());

  behind->transform().SetPosition({0, 0, 20});
  world.Step(kDt);
  EXPECT_TRUE(behind->isVisible());
  EXPECT_EQ(counter->visible, 1);
  EXPECT_FALSE(behind->inStaticIndex());
  EXPECT_TRUE(ahead->inStaticIndex());

  // Moved by its parent: it leaves too, and is seen where the parent took it.
  group->transform().SetPosition({-100, 0, 30});
  world.Step(kDt);
  EXPECT_FALSE(grouped->inStaticIndex());
  EXPECT_TRUE(grouped->isVisible());

  // Out of view again, and back: tested every frame from now on.
  behind->transform().SetPosition({0, 0, -20});
  world.Step(kDt);
  EXPECT_FALSE(behind->isVisible());
  EXPECT_EQ(counter->invisible, 1);
  EXPECT_EQ(gw.staticIndex().size(), 1u);

  // A destroyed indexed renderer leaves the index with its object.
  world.Destroy(&ahead->gameObject());
  world.Step(kDt);
  EXPECT_EQ(gw.staticIndex().size(), 0u);
}

// Scattered boxes (some in groups, some on other layers), cameras turning and moving, objects
// moved now and then: after every pass each renderer is visible exactly when some camera that
// draws its layer sees its bounds.
TEST(VisibilityTest, PassAgreesWithTestingEveryRendererAgainstEveryCamera) {
  World world;
  Random rng(7);
  std::vector<MeshRenderer*> renderers;
  std::vector<GameObject*> groups;
  for (int g = 0; g < 6; ++g) {
    groups.push_back(world.CreateObject("Group"));
    groups.back()->transform().SetPosition({rng.Range(-300.0f, 300.0f), 0, rng.Range(-300.0f, 300.0f)});
  }
  for (int i = 0; i < 600; ++i) {
    GameObject* parent = i % 5 == 0 ? groups[static_cast<size_t>(i) % groups.size()] : nullptr;
    Vec3 at{rng.Range(-400.0f, 400.0f), rng.Range(-5.0f, 30.0f), rng.Range(-400.0f, 400.0f)};
    if (parent) at = at * 0.05f;
    MeshRenderer* r = MakeBox(world, "Box", at, parent);
    r->transform().SetLocalScale({rng.Range(0.2f, 40.0f), rng.Range(0.2f, 20.0f), rng.Range(0.2f, 40.0f)});
    r->transform().SetLocalEulerAngles({0, rng.Range(0.0f, 360.0f), 0});
    if (i % 7 == 0) r->gameObject().SetLayer(4);
    renderers.push_back(r);
  }
  Camera* main = MakeCamera(world, {0, 10, 0});
  Camera* side = MakeCamera(world, {50, 40, 50});
  side->gameObject().SetTag("Untagged");
  side->cullingMask = ~(1 << 4);
  side->farClipPlane = 150;
  Camera* map = MakeCamera(world, {0, 200, 0});
  map->gameObject().SetTag("Untagged");
  map->orthographic = true;
  map->orthographicSize = 60;
  map->transform().SetEulerAngles({90, 0, 0});
  world.Module<GraphicsWorld>().IndexStaticRenderers();
  for (int frame = 0; frame < 40; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    main->transform().SetEulerAngles({rng.Range(-20.0f, 20.0f), frame * 37.0f, 0});
    side->transform().SetEulerAngles({30, frame * -23.0f, 0});
    map->transform().SetPosition({frame * 10.0f - 200, 200, 0});
    map->SetEnabled(frame % 3 != 0);
    if (frame % 4 == 1) renderers[static_cast<size_t>(frame) * 13]->transform().Translate({0, 0, 60});
    if (frame % 6 == 2) groups[static_cast<size_t>(frame) % groups.size()]->transform().Rotate({0, 15, 0});
    world.Step(kDt);
    std::vector<Camera*> cams = world.Module<GraphicsWorld>().ActiveCameras();
    int mismatches = 0, seen = 0;
    for (MeshRenderer* r : renderers) {
      bool want = false;
      for (Camera* c : cams) want = want || (c->DrawsLayer(r->gameObject().layer()) && c->SeesBounds(r->bounds()));
      mismatches += want != r->isVisible();
      seen += want;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(seen, 0);
    EXPECT_LT(seen, static_cast<int>(renderers.size()));
  }
  EXPECT_LT(world.Module<GraphicsWorld>().staticIndex().size(), renderers.size());
  EXPECT_GT(world.Module<GraphicsWorld>().staticIndex().size(), renderers.size() / 2);
}

}  // namespace
}  // namespace kerb
