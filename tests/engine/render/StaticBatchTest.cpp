// Batched drawing on real frames: the scene's static boxes of one material draw as one object,
// one that moves leaves its batch and is drawn on its own where it went, hidden or repainted
// members show so at once, a vehicle's still parts merge per material and follow it, and the
// cameras' notifications do not change.
#include <gtest/gtest.h>

#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/render/StaticBatcher.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using StaticBatchTest = WindowTest;

std::string Box(const std::string& name, const std::string& pos, const std::string& material,
                const std::string& color, const std::string& children = "") {
  return R"({"name": ")" + name + R"(", "position": )" + pos + R"(, "scale": [0.8, 0.8, 0.8],
      "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
        {"type": "MeshRenderer", "fields": {"materials": [{"name": ")" + material +
         R"(", "shader": "unlit", "color": )" + color + "}]}}]" + children + "}";
}

std::string Scene(const std::vector<std::string>& objects) {
  std::string s = R"({"objects": [{"name": "Camera", "tag": "MainCamera", "position": [20, 0, 10],
      "components": [{"type": "Camera", "fields": {}}]})";
  for (const std::string& o : objects) s += ", " + o;
  return s + "]}";
}

// Everything stands in one ground cell of the batches (40 m), the camera at (20, 0, 10) looking
// along +z: at(x, y) is x to the right of it and y up, 6 m ahead.
std::string At(float x, float y) { return "[" + std::to_string(20 + x) + ", " + std::to_string(y) + ", 16]"; }

// Screen x of a point 6 m ahead at the given x, in the 320 x 240 window (60 degree view).
int ScreenX(float x) { return static_cast<int>(160 + x / 6.0f * 120.0f / 0.57735f * 1.0f); }

MeshRenderer* RendererOf(GameObject* o) { return o ? o->GetComponent<MeshRenderer>() : nullptr; }

TEST_F(StaticBatchTest, StaticBoxesOfOneMaterialDrawAsOneObject) {
  Open(Scene({Box("A", At(-2, 0), "RedMat", "[1, 0, 0]"), Box("B", At(0, 0), "RedMat", "[1, 0, 0]"),
              Box("C", At(2, 0), "RedMat", "[1, 0, 0]"), Box("D", At(0, 2), "BlueMat", "[0, 0, 1]"),
              Box("Behind", "[20, 0, 4]", "RedMat", "[1, 0, 0]")}));
  Frame f = Draw(2);
  EXPECT_EQ(renderer->batchedRendererCount(), 5);
  EXPECT_EQ(renderer->objectCount(), 2) << "one batch per material";
  for (float x : {-2.0f, 0.0f, 2.0f}) EXPECT_TRUE(Reddish(f.At(ScreenX(x), 120))) << x << " " << f.At(ScreenX(x), 120);
  EXPECT_TRUE(Bluish(f.At(160, 189))) << f.At(160, 189);
  // The notifications are the visibility pass's, whatever draws them.
  EXPECT_TRUE(RendererOf(ObjectNamed("B"))->isVisible());
  EXPECT_FALSE(RendererOf(ObjectNamed("Behind"))->isVisible());
}

TEST_F(StaticBatchTest, AStaticBoxThatMovesLeavesItsBatchAndIsDrawnWhereItWent) {
  Open(Scene({Box("A", At(-2, 0), "RedMat", "[1, 0, 0]"), Box("B", At(0, 0), "RedMat", "[1, 0, 0]"),
              Box("C", At(2, 0), "RedMat", "[1, 0, 0]")}));
  Draw(2);
  ASSERT_EQ(renderer->objectCount(), 1);
  GameObject* b = ObjectNamed("B");
  b->transform().SetPosition({20, 1.6f, 16});
  Frame f = Draw();
  EXPECT_EQ(renderer->batchedRendererCount(), 2);
  EXPECT_EQ(renderer->objectCount(), 2) << "the batch of the two left, and the moved box alone";
  EXPECT_FALSE(Reddish(f.At(160, 120))) << "nothing left where it stood: " << f.At(160, 120);
  EXPECT_TRUE(Reddish(f.At(160, 175))) << f.At(160, 175);
  EXPECT_TRUE(Reddish(f.At(ScreenX(-2), 120)));
  EXPECT_TRUE(Reddish(f.At(ScreenX(2), 120)));
  // Put back, it stays on its own: a loose piece that moved once is likely to move again.
  b->transform().SetPosition({20, 0, 16});
  f = Draw(3);
  EXPECT_EQ(renderer->batchedRendererCount(), 2);
  EXPECT_TRUE(Reddish(f.At(160, 120)));
  EXPECT_FALSE(Reddish(f.At(160, 175)));
}

TEST_F(StaticBatchTest, HiddenAndRepaintedMembersShowSoOnTheSameFrame) {
  Open(Scene({Box("A", At(-2, 0), "RedMat", "[1, 0, 0]"), Box("B", At(0, 0), "RedMat", "[1, 0, 0]"),
              Box("C", At(2, 0), "RedMat", "[1, 0, 0]")}));
  Draw(2);
  ObjectNamed("A")->SetActive(false);
  RendererOf(ObjectNamed("C"))->material()->SetColor({0, 0, 1, 1});
  Frame f = Draw();
  EXPECT_FALSE(Reddish(f.At(ScreenX(-2), 120))) << f.At(ScreenX(-2), 120);
  EXPECT_TRUE(Bluish(f.At(ScreenX(2), 120))) << f.At(ScreenX(2), 120);
  EXPECT_TRUE(Reddish(f.At(160, 120)));
  // The repainted box joins a batch of its new look; the hidden one comes back with its old one.
  ObjectNamed("A")->SetActive(true);
  f = Draw();
  EXPECT_TRUE(Reddish(f.At(ScreenX(-2), 120)));
  EXPECT_EQ(renderer->batchedRendererCount(), 3);
  EXPECT_EQ(renderer->objectCount(), 2);
}

// A vehicle: a root with painted body parts and a wheel that turns. The still parts merge per
// material once they kept their place for a while; the batch follows the vehicle, the turning
// wheel stays on its own, and a new paint shows at once.
TEST_F(StaticBatchTest, AVehiclesStillPartsMergePerMaterialAndFollowIt) {
  const std::string parts = R"(, "children": [)" + Box("Left", "[-0.8, 0, 0]", "Paint", "[1, 0, 0]") + ", " +
                            Box("Right", "[0.8, 0, 0]", "Paint", "[1, 0, 0]") + ", " +
                            Box("Roof", "[0, 0.8, 0]", "Glass", "[0, 0, 1]") + ", " +
                            Box("Wheel", "[0, -0.8, 0]", "Tyre", "[0, 1, 0]") + "]";
  Open(Scene({R"({"name": "Car", "position": [20, 0, 16])" + parts + "}"}));
  GameObject* car = ObjectNamed("Car");
  // One paint on both sides, as the garage gives a vehicle.
  RendererOf(ObjectNamed("Right"))->SetSharedMaterial(RendererOf(ObjectNamed("Left"))->sharedMaterial());
  GameObject* wheel = ObjectNamed("Wheel");
  float x = 0;
  for (int i = 0; i < StaticBatcher::kSettleFrames + 5; ++i) {
    x += 0.02f;
    car->transform().SetPosition({20 + x, 0, 16});
    wheel->transform().SetLocalRotation(Quat::Euler(static_cast<float>(i) * 10.0f, 0, 0));
    Draw();
  }
  EXPECT_EQ(renderer->batchedRendererCount(), 3) << "both sides and the roof; the wheel turns";
  EXPECT_EQ(renderer->objectCount(), 3) << "the paint, the glass and the wheel";
  car->transform().SetPosition({18.5f, 0, 16});
  Frame f = Draw();
  EXPECT_EQ(renderer->batchedRendererCount(), 3);
  EXPECT_TRUE(Reddish(f.At(ScreenX(-2.3f), 120))) << f.At(ScreenX(-2.3f), 120);
  EXPECT_TRUE(Reddish(f.At(ScreenX(-0.7f), 120))) << f.At(ScreenX(-0.7f), 120);
  EXPECT_FALSE(Reddish(f.At(ScreenX(1.0f), 120))) << "the car left: " << f.At(ScreenX(1.0f), 120);
  // Painted in the garage: every part holding the paint shows the new colour on this frame.
  std::shared_ptr<Material> paint = RendererOf(ObjectNamed("Left"))->sharedMaterial();
  paint->SetColor({0, 0, 1, 1});
  f = Draw();
  EXPECT_TRUE(Bluish(f.At(ScreenX(-2.3f), 120))) << f.At(ScreenX(-2.3f), 120);
  EXPECT_TRUE(Bluish(f.At(ScreenX(-0.7f), 120))) << f.At(ScreenX(-0.7f), 120);
  for (int i = 0; i < StaticBatcher::kSettleFrames + 2; ++i) Draw();
  EXPECT_EQ(renderer->batchedRendererCount(), 4) << "the repainted sides merge again, and the wheel, still now";
}

// A vehicle with a body is filed with the scene's still pieces after its load (and whenever it
// stood for a while); its parts still go to its own batches, so driving off takes nothing out of
// the scene's batches and rebuilds none of them.
TEST_F(StaticBatchTest, AVehiclesPartsNeverJoinTheScenesStaticBatches) {
  const std::string parts = R"(, "children": [)" + Box("Left", "[-0.8, 0, 0]", "Paint", "[1, 0, 0]") + ", " +
                            Box("Right", "[0.8, 0, 0]", "Paint", "[1, 0, 0]") + ", " +
                            Box("Roof", "[0, 0.8, 0]", "Glass", "[0, 0, 1]") + "]";
  const std::string car = R"({"name": "Car", "position": [20, 0, 16],
      "components": [{"type": "RigidBody", "fields": {"isKinematic": true}}])" + parts + "}";
  Open(Scene({Box("Post", At(-4, 0), "Paint", "[1, 0, 0]"), car}));
  GameObject* left = ObjectNamed("Left");
  RendererOf(ObjectNamed("Right"))->SetSharedMaterial(RendererOf(left)->sharedMaterial());
  Frame f = Draw(2);
  ASSERT_TRUE(RendererOf(left)->inStaticIndex()) << "the case that matters: filed as still";
  EXPECT_EQ(renderer->batchedRendererCount(), 1) << "only the post; the car's parts wait to settle on it";
  EXPECT_TRUE(Reddish(f.At(ScreenX(-0.8f), 120))) << f.At(ScreenX(-0.8f), 120);
  for (int i = 0; i < StaticBatcher::kSettleFrames + 2; ++i) Draw();
  EXPECT_EQ(renderer->batchedRendererCount(), 4);
  EXPECT_EQ(renderer->objectCount(), 3) << "the post's batch, the car's paint and its glass";
  // Driven off: the parts ride in their batch; the post's batch is left as it was.
  ObjectNamed("Car")->transform().SetPosition({18.5f, 0, 16});
  f = Draw();
  EXPECT_EQ(renderer->batchedRendererCount(), 4);
  EXPECT_EQ(renderer->objectCount(), 3);
  EXPECT_TRUE(Reddish(f.At(ScreenX(-2.3f), 120))) << f.At(ScreenX(-2.3f), 120);
  EXPECT_TRUE(Reddish(f.At(ScreenX(-0.7f), 120))) << f.At(ScreenX(-0.7f), 120);
  EXPECT_FALSE(Reddish(f.At(ScreenX(1.0f), 120))) << "the car left: " << f.At(ScreenX(1.0f), 120);
  EXPECT_TRUE(Reddish(f.At(ScreenX(-4), 120))) << f.At(ScreenX(-4), 120);
}

// After a load every car settles on the same frame; merging them all at once held that frame.
// At most a few vehicles start joining a frame, the rest on the frames after, and every part is
// drawn meanwhile, batched or on its own.
TEST_F(StaticBatchTest, VehiclesSettlingTogetherJoinAFewAFrame) {
  std::vector<std::string> cars;
  std::vector<std::pair<float, float>> places;  // (x, y) of each car, 6 m ahead
  for (float y : {-1.5f, 1.5f}) {
    for (float x : {-2.4f, 0.0f, 2.4f}) places.emplace_back(x, y);
  }
  for (size_t i = 0; i < places.size(); ++i) {
    const std::string n = std::to_string(i);
    cars.push_back(R"({"name": "Car)" + n + R"(", "position": )" + At(places[i].first, places[i].second) +
                   R"(, "components": [{"type": "RigidBody", "fields": {"isKinematic": true}}], "children": [)" +
                   Box("L" + n, "[-0.5, 0, 0]", "Paint", "[1, 0, 0]") + ", " +
                   Box("R" + n, "[0.5, 0, 0]", "Paint", "[1, 0, 0]") + "]}");
  }
  Open(Scene(cars));
  Frame f = Draw();
  for (int i = 0; i < StaticBatcher::kSettleFrames + 5 && renderer->batchedRendererCount() == 0; ++i) f = Draw();
  const int perFrame = StaticBatcher::kVehiclesJoiningPerFrame;
  ASSERT_LT(perFrame, static_cast<int>(places.size()));
  EXPECT_EQ(renderer->batchedRendererCount(), 2 * perFrame) << "both parts of the first few cars";
  for (const auto& [x, y] : places) {
    const int sy = static_cast<int>(120 - y / 6.0f * 120.0f / 0.57735f);
    EXPECT_TRUE(Reddish(f.At(ScreenX(x + 0.5f), sy))) << x << " " << y << ": " << f.At(ScreenX(x + 0.5f), sy);
  }
  f = Draw();
  EXPECT_EQ(renderer->batchedRendererCount(), static_cast<int>(2 * places.size())) << "the rest on the next frame";
  for (const auto& [x, y] : places) {
    const int sy = static_cast<int>(120 - y / 6.0f * 120.0f / 0.57735f);
    EXPECT_TRUE(Reddish(f.At(ScreenX(x - 0.5f), sy))) << x << " " << y << ": " << f.At(ScreenX(x - 0.5f), sy);
  }
}

}  // namespace
}  // namespace kerb::test
