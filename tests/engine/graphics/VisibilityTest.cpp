// Tests of the visibility pass with its static index and its groups of moving parts: renderer
// bounds follow their parents, static renderers that move are tested from then on, a vehicle's
// parts are seen through their group's box on the frame they come into view, and the pass finds
// exactly what testing every renderer against every camera finds.
#include <gtest/gtest.h>

#include <functional>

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

TEST(VisibilityTest, RendererStillAgainIsFiledAgainAndLeavesOnItsNextMove) {
  World world;
  MakeCamera(world);
  MeshRenderer* box = MakeBox(world, "Box", {0, 0, -10});
  auto* counter = box->gameObject().AddComponent<VisibilityCounter>();
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  gw.IndexStaticRenderers();
  world.Step(kDt);
  box->transform().SetPosition({0, 0, -20});
  world.Step(kDt);
  ASSERT_FALSE(box->inStaticIndex());
  // Moving every frame keeps it out; standing still files it again.
  for (int i = 0; i < GraphicsWorld::kStillPassesToRefile; ++i) {
    box->transform().SetPosition({0, 0, -20.0f - static_cast<float>(i % 2)});
    world.Step(kDt);
  }
  EXPECT_FALSE(box->inStaticIndex());
  for (int i = 0; i < GraphicsWorld::kStillPassesToRefile; ++i) world.Step(kDt);
  EXPECT_TRUE(box->inStaticIndex());
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(counter->visible, 0);
  // Moved into view from the index: seen on that frame, out of the index again.
  box->transform().SetPosition({0, 0, 15});
  world.Step(kDt);
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(counter->visible, 1);
  EXPECT_FALSE(box->inStaticIndex());
}

// Frames in which nothing filed changed visit only what may change; each way a filed renderer
// can change its box without being seen is still caught on its frame.
TEST(VisibilityTest, QuietFramesStillCatchEveryChangeOfAFiledRenderer) {
  World world;
  MakeCamera(world);
  GameObject* group = world.CreateObject("Group");
  MeshRenderer* moved = MakeBox(world, "Moved", {0, 0, -10});
  MeshRenderer* child = MakeBox(world, "Child", {0, 0, -10}, group);
  MeshRenderer* sleeper = MakeBox(world, "Sleeper", {5, 0, -10});
  MeshRenderer* grown = MakeBox(world, "Grown", {0, 0, -30});
  MeshRenderer* reshaped = MakeBox(world, "Reshaped", {0, 0, -40});
  MeshRenderer* seen = MakeBox(world, "Seen", {0, 0, 10});
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  gw.IndexStaticRenderers();
  for (int i = 0; i < 5; ++i) world.Step(kDt);  // quiet frames
  ASSERT_EQ(gw.staticIndex().size(), 6u);
  EXPECT_TRUE(seen->isVisible());
  for (MeshRenderer* r : {moved, child, sleeper, grown, reshaped}) EXPECT_FALSE(r->isVisible());

  moved->transform().SetPosition({0, 0, 12});
  world.Step(kDt);
  EXPECT_TRUE(moved->isVisible());
  group->transform().SetPosition({0, 0, 25});
  world.Step(kDt);
  EXPECT_TRUE(child->isVisible());
  // Moved while its object sleeps, then woken after quiet frames: seen where it is now.
  sleeper->gameObject().SetActive(false);
  world.Step(kDt);
  sleeper->transform().SetPosition({5, 0, 10});
  for (int i = 0; i < 3; ++i) world.Step(kDt);
  sleeper->gameObject().SetActive(true);
  world.Step(kDt);
  EXPECT_TRUE(sleeper->isVisible());
  // A mesh that grows into view (edited in place), and another mesh handed to the filter.
  {
    std::shared_ptr<Mesh> m = grown->GetComponent<MeshFilter>()->mesh();
    world.Step(kDt);
    for (Vec3& v : m->vertices) v = v * 80.0f;
    m->MarkChanged();
    world.Step(kDt);
    EXPECT_TRUE(grown->isVisible());
  }
  {
    Mesh big = *Mesh::Box();
    for (Vec3& v : big.vertices) v = v * 100.0f;
    big.RecalculateBounds();
    reshaped->GetComponent<MeshFilter>()->SetMesh(std::make_shared<Mesh>(big));
    world.Step(kDt);
    EXPECT_TRUE(reshaped->isVisible());
  }
  // Deactivated while seen: hidden on that frame, though nothing moved.
  seen->gameObject().SetActive(false);
  world.Step(kDt);
  EXPECT_FALSE(seen->isVisible());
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

// A vehicle: a root with a body, a cabin on the body, four wheels and a lamp kept far below it
// (parts put away as the traffic cars' hazard lights are).
struct TestCar {
  GameObject* root;
  std::vector<MeshRenderer*> parts;
  std::vector<GameObject*> wheels;
};

TestCar MakeCar(World& world, Vec3 at) {
  TestCar car;
  car.root = world.CreateObject("Car");
  car.root->transform().SetPosition(at);
  MeshRenderer* body = MakeBox(world, "Body", {0, 0.5f, 0}, car.root);
  body->transform().SetLocalScale({2, 1, 4});
  car.parts.push_back(body);
  car.parts.push_back(MakeBox(world, "Cabin", {0, 0.8f, 0}, &body->gameObject()));
  for (int i = 0; i < 4; ++i) {
    MeshRenderer* w = MakeBox(world, "Wheel", {i % 2 ? 1.0f : -1.0f, 0, i < 2 ? 1.5f : -1.5f}, car.root);
    car.wheels.push_back(&w->gameObject());
    car.parts.push_back(w);
  }
  car.parts.push_back(MakeBox(world, "Lamp", {0, -10000, 0}, car.root));
  return car;
}

bool SeenByEveryCameraTest(World& world, MeshRenderer* r) {
  for (Camera* c : world.Module<GraphicsWorld>().ActiveCameras())
    if (r->isActiveAndEnabled() && c->DrawsLayer(r->gameObject().layer()) && c->SeesBounds(r->bounds())) return true;
  return false;
}

TEST(VisibilityTest, CarMovedIntoViewIsSeenThatFrameThroughItsBox) {
  World world;
  MakeCamera(world);  // at the origin, looking down +z
  TestCar car = MakeCar(world, {0, 0, -50});
  std::vector<VisibilityCounter*> counters;
  for (MeshRenderer* r : car.parts) counters.push_back(r->gameObject().AddComponent<VisibilityCounter>());
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  // Driven behind the camera until the parts count in the car's box.
  for (int i = 0; i < RendererGroups::kStillPassesToJoinBox + 2; ++i) {
    car.root->transform().Translate({0.1f, 0, 0});
    world.Step(kDt);
  }
  ASSERT_EQ(gw.movingGroups().groupCount(), 1u);
  ASSERT_EQ(gw.movingGroups().boxedCount(), car.parts.size());
  ASSERT_EQ(gw.movingGroups().farBoxedCount(), 1u);  // the lamp far below has a box of its own
  for (MeshRenderer* r : car.parts) EXPECT_FALSE(r->isVisible());

  car.root->transform().SetPositionAndRotation({0, 0, 20}, Quat::Euler(0, 30, 0));
  world.Step(kDt);
  for (size_t i = 0; i + 1 < car.parts.size(); ++i) {
    EXPECT_TRUE(car.parts[i]->isVisible()) << car.parts[i]->gameObject().name();
    EXPECT_EQ(counters[i]->visible, 1);
  }
  EXPECT_FALSE(car.parts.back()->isVisible());

  // Inside the view as a whole: a part put to sleep or moved to a layer the camera does not
  // draw is hidden on that frame, and shown again when it wakes.
  Camera* cam = gw.MainCamera();
  cam->cullingMask = ~(1 << 5);
  car.parts[2]->gameObject().SetActive(false);
  car.parts[3]->gameObject().SetLayer(5);
  world.Step(kDt);
  EXPECT_FALSE(car.parts[2]->isVisible());
  EXPECT_FALSE(car.parts[3]->isVisible());
  EXPECT_TRUE(car.parts[4]->isVisible());
  car.parts[2]->gameObject().SetActive(true);
  world.Step(kDt);
  EXPECT_TRUE(car.parts[2]->isVisible());
  EXPECT_EQ(counters[2]->invisible, 1);
  EXPECT_EQ(counters[2]->visible, 2);

  // Out of view again: all hidden on that frame.
  car.root->transform().SetPosition({0, 0, -60});
  world.Step(kDt);
  for (size_t i = 0; i < car.parts.size(); ++i) EXPECT_FALSE(car.parts[i]->isVisible()) << i;
  EXPECT_EQ(counters[0]->invisible, 1);
}

// While the car's box is out of view, each way a boxed part can leave that box is still seen on
// its frame: moved on the car, hung under another tree, its mesh edited or replaced.
TEST(VisibilityTest, PartLeavingItsCarsBoxIsSeenThatFrame) {
  World world;
  MakeCamera(world);
  TestCar car = MakeCar(world, {0, 0, -40});
  GameObject* other = world.CreateObject("Other");
  other->transform().SetPosition({0, 0, 30});
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  for (int i = 0; i < RendererGroups::kStillPassesToJoinBox + 2; ++i) world.Step(kDt);
  ASSERT_EQ(gw.movingGroups().boxedCount(), car.parts.size());
  for (MeshRenderer* r : car.parts) ASSERT_FALSE(r->isVisible());

  // The cabin sits on the body: moving the body moves it too.
  car.parts[0]->transform().SetLocalPosition({0, 0.5f, 60});
  world.Step(kDt);
  EXPECT_TRUE(car.parts[0]->isVisible());
  EXPECT_TRUE(car.parts[1]->isVisible());
  // A wheel hung under an object in view.
  car.wheels[0]->transform().SetParent(&other->transform(), false);
  world.Step(kDt);
  EXPECT_TRUE(car.parts[2]->isVisible());
  // A mesh grown in place, and another handed to the filter.
  {
    std::shared_ptr<Mesh> m = std::make_shared<Mesh>(*Mesh::Box());
    car.parts[3]->GetComponent<MeshFilter>()->SetMesh(m);
    for (int i = 0; i < RendererGroups::kStillPassesToJoinBox + 2; ++i) world.Step(kDt);
    ASSERT_FALSE(car.parts[3]->isVisible());
    for (Vec3& v : m->vertices) v = v * 200.0f;
    m->MarkChanged();
    world.Step(kDt);
    EXPECT_TRUE(car.parts[3]->isVisible());
  }
  {
    Mesh big = *Mesh::Box();
    for (Vec3& v : big.vertices) v = v * 200.0f;
    big.RecalculateBounds();
    car.parts[4]->GetComponent<MeshFilter>()->SetMesh(std::make_shared<Mesh>(big));
    world.Step(kDt);
    EXPECT_TRUE(car.parts[4]->isVisible());
  }
  // The whole car hung under a moving object that carries it into view.
  GameObject* ferry = world.CreateObject("Ferry");
  ferry->transform().SetPosition({0, 0, -100});
  car.root->transform().SetParent(&ferry->transform(), true);
  for (int i = 0; i < RendererGroups::kStillPassesToJoinBox + 2; ++i) world.Step(kDt);
  EXPECT_FALSE(car.parts[5]->isVisible());
  ferry->transform().SetPosition({0, 0, -20});  // the car now at z = 40
  world.Step(kDt);
  EXPECT_TRUE(car.parts[5]->isVisible());
}

// Parts put away together far below their car share a far box: while it is out of view they
// are not tested, and they are seen on the frame the car carries that box into a view. A part
// put away later far from those stays on its own rather than stretch the far box over the map.
TEST(VisibilityTest, FarPartsKeptTogetherShareAFarBox) {
  World world;
  Camera* below = MakeCamera(world, {0, -10000, -30});  // looks down +z at the parked lamps' depth
  below->farClipPlane = 60;
  TestCar car = MakeCar(world, {0, 0, -100});
  MeshRenderer* second = MakeBox(world, "Lamp", {2, -10000, 0}, car.root);
  MeshRenderer* stray = MakeBox(world, "Stray", {5000, -10000, 0}, car.root);
  std::vector<VisibilityCounter*> counters;
  for (MeshRenderer* r : {car.parts.back(), second, stray}) counters.push_back(r->gameObject().AddComponent<VisibilityCounter>());
  GraphicsWorld& gw = world.Module<GraphicsWorld>();
  for (int i = 0; i < 2 * RendererGroups::kStillPassesToJoinBox + 2; ++i) {
    if (i < RendererGroups::kStillPassesToJoinBox + 2) stray->transform().Translate({0, 0, 0.01f});
    world.Step(kDt);
  }
  EXPECT_EQ(gw.movingGroups().farBoxedCount(), 2u);
  EXPECT_EQ(gw.movingGroups().boxedCount(), car.parts.size() + 1);  // all but the stray
  EXPECT_FALSE(car.parts.back()->isVisible());
  EXPECT_FALSE(second->isVisible());

  car.root->transform().SetPosition({0, 0, 0});  // the lamps now 30 m ahead of the camera below
  world.Step(kDt);
  EXPECT_TRUE(car.parts.back()->isVisible());
  EXPECT_TRUE(second->isVisible());
  EXPECT_FALSE(stray->isVisible());
  for (size_t i = 0; i + 1 < car.parts.size(); ++i) EXPECT_FALSE(car.parts[i]->isVisible()) << i;
  EXPECT_EQ(counters[0]->visible, 1);
  EXPECT_EQ(counters[1]->visible, 1);

  // One lamp put out of sight on its own while the rest of the far box stays in view.
  second->gameObject().SetActive(false);
  world.Step(kDt);
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(car.parts.back()->isVisible());
  EXPECT_EQ(counters[1]->invisible, 1);
  // The stray carried into view on its own.
  stray->transform().SetLocalPosition({0, -10000, 5});
  world.Step(kDt);
  EXPECT_TRUE(stray->isVisible());
  EXPECT_EQ(counters[2]->visible, 1);
  car.root->transform().SetPosition({0, 0, 200});
  world.Step(kDt);
  for (MeshRenderer* r : {car.parts.back(), second, stray}) EXPECT_FALSE(r->isVisible());
  EXPECT_EQ(counters[0]->invisible, 1);
}

// Cars driven about, wheels turning, doors opening, parts swapped between cars, put to sleep
// and moved between layers, meshes edited, under three cameras: after every pass each part is
// visible exactly when some camera that draws its layer sees it, and each change was notified
// once.
TEST(VisibilityTest, MovingGroupsAgreeWithTestingEveryRendererAgainstEveryCamera) {
  World world;
  Random rng(11);
  std::vector<TestCar> cars;
  std::vector<MeshRenderer*> parts;
  for (int i = 0; i < 16; ++i) {
    cars.push_back(MakeCar(world, {rng.Range(-150.0f, 150.0f), 0, rng.Range(-150.0f, 150.0f)}));
    for (MeshRenderer* r : cars.back().parts) parts.push_back(r);
  }
  std::vector<VisibilityCounter*> counters;
  for (MeshRenderer* r : parts) counters.push_back(r->gameObject().AddComponent<VisibilityCounter>());
  Camera* main = MakeCamera(world, {0, 5, 0});
  main->farClipPlane = 120;
  Camera* side = MakeCamera(world, {40, 30, 40});
  side->gameObject().SetTag("Untagged");
  side->cullingMask = ~(1 << 4);
  side->farClipPlane = 90;
  Camera* map = MakeCamera(world, {0, 200, 0});
  map->gameObject().SetTag("Untagged");
  map->orthographic = true;
  map->orthographicSize = 40;
  map->transform().SetEulerAngles({90, 0, 0});
  std::shared_ptr<Mesh> shared = std::make_shared<Mesh>(*Mesh::Box());
  parts[7]->GetComponent<MeshFilter>()->SetMesh(shared);
  size_t mostBoxed = 0;
  int framesWithSomeSeen = 0;
  for (int frame = 0; frame < 160; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    main->transform().SetEulerAngles({rng.Range(-10.0f, 10.0f), frame * 7.0f, 0});
    side->transform().SetEulerAngles({25, frame * -5.0f, 0});
    map->transform().SetPosition({frame * 2.0f - 150, 200, 0});
    map->SetEnabled(frame % 5 != 0);
    for (size_t c = 0; c < cars.size(); ++c) {
      TestCar& car = cars[c];
      if (c % 4 != 3) {  // every fourth car stands still
        car.root->transform().Translate({0, 0, c % 2 ? 1.5f : -1.0f});
        car.root->transform().Rotate({0, c % 3 ? 2.0f : -3.0f, 0});
      }
      if (c % 2 == 0)
        for (GameObject* w : car.wheels) w->transform().Rotate({20, 0, 0});
    }
    struct Event {
      int frame;
      std::function<void()> apply;
    };
    const Event events[] = {
        {40, [&] { cars[1].parts[0]->transform().SetLocalPosition({0, 0.5f, 3}); }},  // the body slides
        {50, [&] { cars[3].wheels[1]->transform().SetParent(&cars[5].root->transform(), false); }},
        {60, [&] { cars[2].parts[1]->gameObject().SetActive(false); }},
        {61, [&] { cars[6].parts[0]->gameObject().SetLayer(4); }},
        {70, [&] {
           for (Vec3& v : shared->vertices) v = v * 30.0f;
           shared->MarkChanged();
         }},
        {80, [&] { cars[2].parts[1]->gameObject().SetActive(true); }},
        {90, [&] { cars[7].parts[5]->SetEnabled(false); }},
        {95, [&] { cars[9].root->transform().SetParent(&cars[10].root->transform(), true); }},
        {110, [&] { cars[9].root->transform().SetParent(nullptr, true); }},
        {120, [&] { cars[7].parts[5]->SetEnabled(true); }},
        {130, [&] { cars[11].parts[6]->transform().SetLocalPosition({0, 1, 0}); }},  // the lamp comes up
    };
    for (const Event& e : events)
      if (e.frame == frame) e.apply();
    world.Step(kDt);
    mostBoxed = std::max(mostBoxed, world.Module<GraphicsWorld>().movingGroups().boxedCount());
    int mismatches = 0, seen = 0, wrongCounts = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool want = SeenByEveryCameraTest(world, parts[i]);
      mismatches += want != parts[i]->isVisible();
      seen += want;
      // One notification per change: the counters tell the history.
      const bool byCounts = counters[i]->visible == counters[i]->invisible + 1;
      wrongCounts += byCounts != parts[i]->isVisible() || counters[i]->visible < counters[i]->invisible;
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(wrongCounts, 0);
    EXPECT_LT(seen, static_cast<int>(parts.size()));
    framesWithSomeSeen += seen > 0;
  }
  EXPECT_GT(framesWithSomeSeen, 120);
  // The groups were in use: most parts stood still on their cars long enough to be boxed.
  EXPECT_GT(mostBoxed, parts.size() / 2);
}

}  // namespace
}  // namespace kerb
