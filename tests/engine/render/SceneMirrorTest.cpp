// The mirror sets an object's pose and look again only when they changed: every kind of change
// must still show on the frame it is made, for an object drawn on its own and for a vehicle's
// part that leaves its batch.
#include <gtest/gtest.h>

#include <functional>

#include "engine/geometry/Mesh.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/physics/RigidBody.h"
#include "engine/render/StaticBatcher.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using SceneMirrorTest = WindowTest;

std::string Box(const std::string& name, const std::string& pos, const std::string& scale, const std::string& material,
                const std::string& color, const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "position": )" + pos + R"(, "scale": )" + scale + R"(,
      "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
        {"type": "MeshRenderer", "fields": {"materials": [{"name": ")" + material +
         R"(", "shader": "unlit", "color": )" + color + "}]}}" + extra + "]}";
}

// The camera at (20, 0, 10) looking along +z; what stands at z = 16 is 6 m ahead.
std::string Scene(const std::vector<std::string>& objects) {
  std::string s = R"({"objects": [{"name": "Camera", "tag": "MainCamera", "position": [20, 0, 10],
      "components": [{"type": "Camera", "fields": {}}]})";
  for (const std::string& o : objects) s += ", " + o;
  return s + "]}";
}

// Screen x of a point 6 m ahead at x to the right of the view's centre (320 x 240, 60 degrees).
int ScreenX(float x) { return static_cast<int>(160 + x / 6.0f * 120.0f / 0.57735f); }
int ScreenY(float y) { return static_cast<int>(120 + y / 6.0f * 120.0f / 0.57735f); }

bool Greenish(Rgb c) { return c.g > 150 && c.r < 80 && c.b < 80; }

MeshRenderer* RendererOf(GameObject* o) { return o ? o->GetComponent<MeshRenderer>() : nullptr; }

// A box that carries a body of its own moves on its own: never merged, always drawn by its own
// object, so every change below reaches the mirror's own path. Each change is drawn on one frame
// and checked on it; the next change starts from what the last one left.
TEST_F(SceneMirrorTest, ALooseObjectShowsEachChangeOfItsLookOnTheFrameItIsMade) {
  const std::string body = R"(, {"type": "RigidBody", "fields": {"isKinematic": true}})";
  Open(Scene({Box("Loose", "[20, 0, 16]", "[0.8, 0.8, 0.8]", "RedMat", "[1, 0, 0]", body),
              Box("Other", "[24, 0, 16]", "[0.8, 0.8, 0.8]", "GreenMat", "[0, 1, 0]", body)}));
  Frame f = Draw(3);
  ASSERT_TRUE(Reddish(f.At(160, 120))) << f.At(160, 120);
  ASSERT_EQ(renderer->batchedRendererCount(), 0);
  GameObject* loose = ObjectNamed("Loose");
  MeshRenderer* r = RendererOf(loose);
  std::shared_ptr<Material> green = RendererOf(ObjectNamed("Other"))->sharedMaterial();
  // A fresh material of the same version as the one it replaces: told apart by what it is.
  auto blue = std::make_shared<Material>("Blue", "unlit");
  blue->SetColor({0, 0, 1, 1});
  while (blue->version() < r->sharedMaterial()->version()) blue->SetColor({0, 0, 1, 1});
  ASSERT_EQ(blue->version(), r->sharedMaterial()->version());
  Camera* camera = ObjectNamed("Camera")->GetComponent<Camera>();

  struct Step {
    const char* what;
    std::function<void()> change;
    std::function<bool(const Frame&)> shows;
  };
  const std::vector<Step> steps = {
      {"its shared material edited", [&] { r->sharedMaterial()->SetColor({0, 1, 0, 1}); },
       [](const Frame& fr) { return Greenish(fr.At(160, 120)); }},
      {"another material of the same version set", [&] { r->SetSharedMaterial(blue); },
       [](const Frame& fr) { return Bluish(fr.At(160, 120)); }},
      {"the material another object holds set", [&] { r->SetSharedMaterial(green); },
       [](const Frame& fr) { return Greenish(fr.At(160, 120)); }},
      {"moved to a layer the camera leaves out", [&] {
         loose->SetLayer(5);
         camera->cullingMask = ~(1 << 5);
       },
       [](const Frame& fr) { return !Greenish(fr.At(160, 120)); }},
      {"the camera drawing that layer again", [&] { camera->cullingMask = -1; },
       [](const Frame& fr) { return Greenish(fr.At(160, 120)); }},
      {"switched off", [&] { r->SetEnabled(false); }, [](const Frame& fr) { return !Greenish(fr.At(160, 120)); }},
      {"switched on", [&] { r->SetEnabled(true); }, [](const Frame& fr) { return Greenish(fr.At(160, 120)); }},
      {"given a mesh three times as wide", [&] {
         auto wide = std::make_shared<Mesh>(*loose->GetComponent<MeshFilter>()->sharedMesh);
         for (Vec3& v : wide->vertices) v.x *= 3;
         loose->GetComponent<MeshFilter>()->SetMesh(wide);
       },
       [](const Frame& fr) { return Greenish(fr.At(ScreenX(0.9f), 120)) && Greenish(fr.At(ScreenX(-0.9f), 120)); }},
      {"its mesh edited in place", [&] {
         Mesh& m = *loose->GetComponent<MeshFilter>()->sharedMesh;
         for (Vec3& v : m.vertices) v.y += 1.5f;
         m.MarkChanged();
       },
       [](const Frame& fr) { return Greenish(fr.At(160, ScreenY(1.5f))) && !Greenish(fr.At(160, 120)); }},
      {"moved", [&] { loose->transform().SetPosition({19, 0, 16}); },
       [](const Frame& fr) { return Greenish(fr.At(ScreenX(-1.9f), ScreenY(1.5f))) && !Greenish(fr.At(ScreenX(1.0f), ScreenY(1.5f))); }},
  };
  for (const Step& step : steps) {
    step.change();
    f = Draw();
    EXPECT_TRUE(step.shows(f)) << step.what << ": " << f.At(160, 120);
  }
}

// A wheel: a bar across the vehicle's side. While the vehicle stands it merges with the other
// parts; turned a quarter, it leaves the batch on that frame and shows upright, and the batch left
// behind no longer shows it lying.
TEST_F(SceneMirrorTest, AWheelThatTurnsLeavesItsBatchAndShowsItsNewPoseOnThatFrame) {
  const std::string parts = R"(, "children": [)" +
                            Box("Side", "[0, 1.6, 0]", "[2.4, 0.4, 0.4]", "Paint", "[1, 0, 0]") + ", " +
                            Box("Wheel", "[0, 0, 0]", "[1, 1, 1]", "Tyre", "[0, 1, 0]") + "]";
  Open(Scene({R"({"name": "Car", "position": [20, 0, 16],
      "components": [{"type": "RigidBody", "fields": {"isKinematic": true}}])" + parts + "}"}));
  GameObject* wheel = ObjectNamed("Wheel");
  // The wheel's own mesh is a bar along x: 2.4 m long, 0.4 m high.
  {
    auto bar = std::make_shared<Mesh>(*wheel->GetComponent<MeshFilter>()->sharedMesh);
    for (Vec3& v : bar->vertices) v = {v.x * 2.4f, v.y * 0.4f, v.z * 0.4f};
    wheel->GetComponent<MeshFilter>()->SetMesh(bar);
  }
  Frame f = Draw(StaticBatcher::kSettleFrames + 3);
  ASSERT_EQ(renderer->batchedRendererCount(), 2) << "the side and the still wheel";
  ASSERT_TRUE(Greenish(f.At(ScreenX(0.9f), 120))) << f.At(ScreenX(0.9f), 120);
  ASSERT_FALSE(Greenish(f.At(160, ScreenY(0.9f)))) << f.At(160, ScreenY(0.9f));
  wheel->transform().SetLocalRotation(Quat::Euler({0, 0, 90}));
  f = Draw();
  EXPECT_EQ(renderer->batchedRendererCount(), 1) << "the turned wheel is on its own";
  EXPECT_TRUE(Greenish(f.At(160, ScreenY(0.9f)))) << "upright: " << f.At(160, ScreenY(0.9f));
  EXPECT_FALSE(Greenish(f.At(ScreenX(0.9f), 120))) << "not lying any more: " << f.At(ScreenX(0.9f), 120);
  EXPECT_TRUE(Reddish(f.At(ScreenX(0.9f), ScreenY(1.6f)))) << "the side stays: " << f.At(ScreenX(0.9f), ScreenY(1.6f));
  // Turning on, it follows each frame.
  wheel->transform().SetLocalRotation(Quat::Euler({0, 0, 0}));
  f = Draw();
  EXPECT_TRUE(Greenish(f.At(ScreenX(0.9f), 120))) << f.At(ScreenX(0.9f), 120);
  EXPECT_FALSE(Greenish(f.At(160, ScreenY(0.9f)))) << f.At(160, ScreenY(0.9f));
}

// A wheel that turns all the time: its parts keep still on it, so they merge into batches of
// that wheel, which follow it on every frame it turns.
TEST_F(SceneMirrorTest, AWheelsPartsMergeIntoABatchThatFollowsTheWheelAsItTurns) {
  const std::string wheel = R"({"name": "Wheel", "position": [0, 0, 0], "children": [)" +
                            Box("Tread", "[0, 0, 0]", "[1, 1, 1]", "Tyre", "[0, 1, 0]") + ", " +
                            Box("Hub", "[0, 0, -0.3]", "[0.3, 0.3, 0.3]", "Paint", "[1, 0, 0]") + "]}";
  Open(Scene({R"({"name": "Car", "position": [20, 0, 16],
      "components": [{"type": "RigidBody", "fields": {"isKinematic": true}}], "children": [)" +
              Box("Side", "[0, 1.6, 0]", "[2.4, 0.4, 0.4]", "Paint", "[1, 0, 0]") + ", " + wheel + "]}"}));
  GameObject* tread = ObjectNamed("Tread");
  {
    auto bar = std::make_shared<Mesh>(*tread->GetComponent<MeshFilter>()->sharedMesh);
    for (Vec3& v : bar->vertices) v = {v.x * 2.4f, v.y * 0.4f, v.z * 0.4f};
    tread->GetComponent<MeshFilter>()->SetMesh(bar);
  }
  Transform& w = ObjectNamed("Wheel")->transform();
  float angle = 0;
  for (int i = 0; i < StaticBatcher::kSettleFrames + 3; ++i) {
    angle += 7;
    w.SetLocalRotation(Quat::Euler({0, 0, angle}));
    Draw();
  }
  EXPECT_EQ(renderer->batchedRendererCount(), 3) << "the side, and the tread and hub on their wheel";
  EXPECT_EQ(renderer->objectCount(), 3) << "the side's batch and the wheel's two materials";
  // The hub looks like the side (the same drawn material): kept apart only while the wheel turns.
  for (float turn : {90.0f, 0.0f, 90.0f}) {
    SCOPED_TRACE(turn);
    w.SetLocalRotation(Quat::Euler({0, 0, turn}));
    Frame f = Draw();
    const bool upright = turn == 90.0f;
    EXPECT_EQ(Greenish(f.At(160, ScreenY(0.9f))), upright) << f.At(160, ScreenY(0.9f));
    EXPECT_EQ(Greenish(f.At(ScreenX(0.9f), 120)), !upright) << f.At(ScreenX(0.9f), 120);
    EXPECT_TRUE(Reddish(f.At(160, 120))) << "the hub in front: " << f.At(160, 120);
    EXPECT_EQ(renderer->batchedRendererCount(), 3) << "drawn by the batch all along";
  }
  // Carried off with the car, the wheel's batch goes too.
  ObjectNamed("Car")->transform().SetPosition({17.5f, 0, 16});
  Frame f = Draw();
  EXPECT_FALSE(Reddish(f.At(160, 120))) << f.At(160, 120);
  EXPECT_TRUE(Reddish(f.At(ScreenX(-2.5f), 120))) << f.At(ScreenX(-2.5f), 120);
  // Stopped (a parked car), its parts go over to the vehicle's batches: the hub joins the side's.
  f = Draw(StaticBatcher::kSettleFrames + 2);
  EXPECT_EQ(renderer->batchedRendererCount(), 3);
  EXPECT_EQ(renderer->objectCount(), 2) << "the paint (side and hub) and the tread";
  EXPECT_TRUE(Reddish(f.At(ScreenX(-2.5f), 120))) << f.At(ScreenX(-2.5f), 120);
  EXPECT_TRUE(Greenish(f.At(ScreenX(-2.5f), ScreenY(0.9f)))) << "upright still: " << f.At(ScreenX(-2.5f), ScreenY(0.9f));
  // Turning again, the tread and the hub leave the vehicle's batches on that frame.
  w.SetLocalRotation(Quat::Euler({0, 0, 0}));
  f = Draw();
  EXPECT_TRUE(Greenish(f.At(ScreenX(-1.6f), 120))) << "lying: " << f.At(ScreenX(-1.6f), 120);
  EXPECT_FALSE(Greenish(f.At(ScreenX(-2.5f), ScreenY(0.9f)))) << f.At(ScreenX(-2.5f), ScreenY(0.9f));
  EXPECT_EQ(renderer->batchedRendererCount(), 1) << "the side alone";
}

// Records are kept by a slot on each renderer: a renderer gone and another made on the same frame
// (often at the gone one's address) must each show as they are on that frame, loose or batched,
// and so must a mesh filter that comes, goes or has its mesh swapped.
TEST_F(SceneMirrorTest, RenderersAndMeshFiltersThatComeAndGoShowSoOnThatFrame) {
  const std::string body = R"(, {"type": "RigidBody", "fields": {"isKinematic": true}})";
  Open(Scene({Box("Still", "[18, 0, 16]", "[0.8, 0.8, 0.8]", "RedMat", "[1, 0, 0]"),
              Box("Loose", "[22, 0, 16]", "[0.8, 0.8, 0.8]", "GreenMat", "[0, 1, 0]", body)}));
  Frame f = Draw(2);
  ASSERT_EQ(renderer->batchedRendererCount(), 1) << "the still box";
  ASSERT_TRUE(Reddish(f.At(ScreenX(-2), 120)));
  ASSERT_TRUE(Greenish(f.At(ScreenX(2), 120)));
  GameObject* still = ObjectNamed("Still");
  GameObject* loose = ObjectNamed("Loose");
  const std::shared_ptr<Material> red = RendererOf(still)->sharedMaterial();
  const std::shared_ptr<Material> green = RendererOf(loose)->sharedMaterial();
  // Made in code after the step that freed the ones they replace, so that they are likely to
  // take the freed addresses, and drawn before another step; the still one is filed as static.
  auto make = [&](const char* name, Vec3 at, const std::shared_ptr<Material>& m, bool withBody) {
    GameObject* o = world->CreateObject(name);
    o->transform().SetPosition(at);
    o->transform().SetLocalScale({0.8f, 0.8f, 0.8f});
    o->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive("Box");
    if (withBody) o->AddComponent<RigidBody>()->isKinematic = true;
    o->AddComponent<MeshRenderer>()->SetSharedMaterial(m);
    return o;
  };
  for (int round = 1; round <= 6; ++round) {  // an even count: they end where they started
    SCOPED_TRACE(round);
    world->Destroy(still);
    world->Destroy(loose);
    world->Step(1 / 60.f);
    const float at = round % 2 ? 1.2f : 0.0f;  // every other round one step over
    loose = make("Loose", {22 + at, 0, 16}, green, true);
    still = make("Still", {18 - at, 0, 16}, red, false);
    world->Module<GraphicsWorld>().IndexStaticRenderers();
    window->HandleEvents();
    renderer->Draw();
    f = Frame{};
    ASSERT_TRUE(renderer->ReadPixels(f.rgba, f.width, f.height));
    EXPECT_TRUE(Reddish(f.At(ScreenX(-2 - at), 120))) << f.At(ScreenX(-2 - at), 120);
    EXPECT_TRUE(Greenish(f.At(ScreenX(2 + at), 120))) << f.At(ScreenX(2 + at), 120);
    const float gone = 1.2f - at;  // where the ones destroyed stood
    EXPECT_FALSE(Reddish(f.At(ScreenX(-2 - gone), 120))) << f.At(ScreenX(-2 - gone), 120);
    EXPECT_FALSE(Greenish(f.At(ScreenX(2 + gone), 120))) << f.At(ScreenX(2 + gone), 120);
    // Filed and merged on the next frames, the still one stays where it is.
    f = Draw(2);
    EXPECT_EQ(renderer->batchedRendererCount(), 1);
    EXPECT_TRUE(Reddish(f.At(ScreenX(-2 - at), 120))) << f.At(ScreenX(-2 - at), 120);
    EXPECT_FALSE(Reddish(f.At(ScreenX(-2 - gone), 120))) << f.At(ScreenX(-2 - gone), 120);
  }
  // The loose box's filter: its mesh swapped through the field, the filter destroyed, a new one
  // added; each shows on its frame.
  std::shared_ptr<Mesh> box = loose->GetComponent<MeshFilter>()->sharedMesh;
  auto wide = std::make_shared<Mesh>(*box);
  for (Vec3& v : wide->vertices) v.x *= 3;
  const int x = ScreenX(2);
  const int beside = ScreenX(2 + 0.9f);
  loose->GetComponent<MeshFilter>()->sharedMesh = wide;
  f = Draw();
  EXPECT_TRUE(Greenish(f.At(beside, 120))) << "the wide mesh: " << f.At(beside, 120);
  world->Destroy(loose->GetComponent<MeshFilter>());
  f = Draw();
  EXPECT_FALSE(Greenish(f.At(x, 120))) << "no filter, nothing drawn: " << f.At(x, 120);
  loose->AddComponent<MeshFilter>()->sharedMesh = box;
  f = Draw();
  EXPECT_TRUE(Greenish(f.At(x, 120))) << "a new filter: " << f.At(x, 120);
  EXPECT_FALSE(Greenish(f.At(beside, 120))) << "with its own mesh: " << f.At(beside, 120);
}

// A vehicle's merged part is known to keep its place on the vehicle while nothing between the
// two changed its local pose: a part moved on the frame its vehicle moves, or moved by a change
// further up its chain, or handed to another holder with the same local pose, leaves the batch
// and shows where it went on that frame.
TEST_F(SceneMirrorTest, AVehiclesPartMovedOnItsVehicleShowsWhereItWentEvenWhileTheVehicleMoves) {
  const std::string holderA = R"({"name": "HolderA", "position": [-1.5, 0, 0], "children": [)" +
                              Box("Part", "[0, 0, 0]", "[0.6, 0.6, 0.6]", "Paint", "[0, 1, 0]") + "]}";
  const std::string holderB = R"({"name": "HolderB", "position": [1.5, 0, 0]})";
  Open(Scene({R"({"name": "Car", "position": [20, 0, 16],
      "components": [{"type": "RigidBody", "fields": {"isKinematic": true}}], "children": [)" +
              Box("Roof", "[0, 1.6, 0]", "[2.4, 0.4, 0.4]", "Red", "[1, 0, 0]") + ", " + holderA + ", " + holderB +
              "]}"}));
  Transform& car = ObjectNamed("Car")->transform();
  Transform& part = ObjectNamed("Part")->transform();
  Frame f = Draw(StaticBatcher::kSettleFrames + 3);
  ASSERT_EQ(renderer->batchedRendererCount(), 2) << "the roof and the part";
  ASSERT_TRUE(Greenish(f.At(ScreenX(-1.5f), 120))) << f.At(ScreenX(-1.5f), 120);
  // Driven off to the left, the batch follows with the part in it.
  for (int i = 1; i <= 3; ++i) {
    car.SetPosition({20 - 0.2f * i, 0, 16});
    f = Draw();
  }
  EXPECT_EQ(renderer->batchedRendererCount(), 2);
  EXPECT_TRUE(Greenish(f.At(ScreenX(-2.1f), 120))) << f.At(ScreenX(-2.1f), 120);
  struct Step {
    const char* what;
    std::function<void()> change;
    float partX;  // where the part shows, right of the view's centre
  };
  const std::vector<Step> steps = {
      {"the part moved while the vehicle moves back",
       [&] {
         car.SetPosition({20, 0, 16});
         part.SetLocalPosition({0, 0.9f, 0});
       },
       -1.5f},
      {"its holder moved", [&] { ObjectNamed("HolderA")->transform().SetLocalPosition({-0.5f, 0, 0}); }, -0.5f},
      {"handed to the other holder with the same local pose",
       [&] { part.SetParent(&ObjectNamed("HolderB")->transform(), false); }, 1.5f},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // Settled first: the part is in the vehicle's batch again when the change comes.
    f = Draw(StaticBatcher::kSettleFrames + 2);
    ASSERT_EQ(renderer->batchedRendererCount(), 2);
    step.change();
    f = Draw();
    EXPECT_TRUE(Greenish(f.At(ScreenX(step.partX), ScreenY(0.9f)))) << f.At(ScreenX(step.partX), ScreenY(0.9f));
    EXPECT_EQ(renderer->batchedRendererCount(), 1) << "the part on its own";
  }
  // Where the part no longer is, nothing of it stays.
  EXPECT_FALSE(Greenish(f.At(ScreenX(-1.5f), ScreenY(0.9f))));
  EXPECT_FALSE(Greenish(f.At(ScreenX(-0.5f), ScreenY(0.9f))));
}

}  // namespace
}  // namespace kerb::test
