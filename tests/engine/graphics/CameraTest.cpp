// Tests of cameras: the main camera as cameras are switched, projections between world and
// screen, and the visible/invisible notifications renderers' objects receive.
#include <gtest/gtest.h>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"
#include "tests/support/TestCamera.h"

namespace kerb {

// Counts the notifications its object receives.
class SeenCounter : public Component {
  KERB_COMPONENT(SeenCounter)
 public:
  // Plain running totals, so a notification sent twice for one change shows up as a count that is
  // too high.
  int visible = 0, invisible = 0;
  void OnVisible() override { ++visible; }
  void OnInvisible() override { ++invisible; }
};
KERB_REGISTER_COMPONENT(SeenCounter)

namespace {

using test::MakeCamera;

// A camera counts as active when it is enabled and its object is active too. The main camera is
// the first active one tagged "MainCamera", so "Dashboard" is counted but cannot become main, even
// when it is the last one left.
TEST(CameraTest, MainCameraFollowsWhichCamerasAreEnabled) {
  World world;
  Camera* chase = MakeCamera(world, "Chase", "MainCamera");
  Camera* dash = MakeCamera(world, "Dashboard", "Camera1");
  Camera* spare = MakeCamera(world, "Spare", "MainCamera");
  struct Step {
    const char* what;
    bool chaseOn, dashOn, spareOn, spareObjectActive;
    Camera* expectMain;
    size_t expectActive;
  };
  const std::vector<Step> steps = {
      {"all on: the first tagged one", true, true, true, true, chase, 3},
      {"chase off: the other tagged one", false, true, true, true, spare, 2},
      {"only the dashboard: no main camera", false, true, false, true, nullptr, 1},
      {"spare's object hidden", false, true, true, false, nullptr, 1},
      {"chase back", true, false, true, true, chase, 2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Each row sets all four switches, so its result does not depend on the row before it.
    chase->SetEnabled(s.chaseOn);
    dash->SetEnabled(s.dashOn);
    spare->SetEnabled(s.spareOn);
    spare->gameObject().SetActive(s.spareObjectActive);
    EXPECT_EQ(Camera::main(world), s.expectMain);
    EXPECT_EQ(Camera::allCameras(world).size(), s.expectActive);
  }
  world.Destroy(&chase->gameObject());
  // The step lets the destruction take effect before the main camera is asked for again. "Spare"
  // was left enabled and active by the last row, so it takes over.
  world.Step(0.02f);
  EXPECT_EQ(Camera::main(world), spare);
}

// Lower depth comes first: B at -1 precedes A at 2, although A was created earlier.
TEST(CameraTest, AllCamerasAreInDepthOrder) {
  World world;
  Camera* a = MakeCamera(world, "A", "Untagged");
  Camera* b = MakeCamera(world, "B", "Untagged");
  a->depth = 2;
  b->depth = -1;
  auto all = Camera::allCameras(world);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], b);
  EXPECT_EQ(all[1], a);
}

// Screen points hold pixels in x and y and the distance in front of the camera in z. The camera
// stands at height 1 looking along +z, so a point at the same height lies on its axis.
TEST(CameraTest, WorldAndScreenPointsConvertBothWays) {
  World world;
  Camera* cam = MakeCamera(world, "Cam", "MainCamera", {0, 1, -10});
  Screen& screen = world.Module<GraphicsWorld>().screen();
  EXPECT_EQ(screen.width(), 1280);
  EXPECT_EQ(screen.height(), 720);
  EXPECT_NEAR(cam->aspect(), 1280.0f / 720.0f, 1e-5f);

  // Straight ahead lands in the middle of the screen, at its distance.
  Vec3 mid = cam->WorldToScreenPoint({0, 1, 0});
  EXPECT_NEAR(mid.x, 640, 1e-3f);
  EXPECT_NEAR(mid.y, 360, 1e-3f);
  EXPECT_NEAR(mid.z, 10, 1e-4f);
  // The top edge of the view at 10 m is tan(30 deg) * 10 above the axis.
  Vec3 top = cam->WorldToScreenPoint({0, 1 + std::tan(30 * kDeg2Rad) * 10, 0});
  // The top edge maps to 720 and not to 0, so screen y grows upwards.
  EXPECT_NEAR(top.y, 720, 1e-2f);
  // Right is +x on the screen.
  EXPECT_GT(cam->WorldToScreenPoint({3, 1, 0}).x, 640);

  // The points lie away from the centre and at different distances, so a mistake in x, y or depth
  // cannot cancel out. The z given here has to survive the round trip as well.
  const std::vector<Vec3> points = {{100, 200, 5}, {1200, 50, 30}, {640, 700, 1}};
  for (Vec3 p : points) {
    Vec3 w = cam->ScreenToWorldPoint(p);
    Vec3 back = cam->WorldToScreenPoint(w);
    EXPECT_NEAR(back.x, p.x, 1e-2f);
    EXPECT_NEAR(back.y, p.y, 1e-2f);
    EXPECT_NEAR(back.z, p.z, 1e-3f);
    // A ray needs just the pixel; the distance is dropped because each point along the ray shares
    // that pixel.
    Ray r = cam->ScreenPointToRay(Vec2{p.x, p.y});
    // The ray passes through the same world point.
    Vec3 toW = w - r.origin;
    // The part of the offset that lies along the ray. What is left after subtracting it is the
    // distance from the point to the ray, which should be zero; this relies on the direction
    // having unit length.
    Vec3 along = r.direction * Dot(toW, r.direction);
    EXPECT_NEAR((toW - along).Length(), 0, 1e-3f);
  }

  cam->SetAspect(1);
  EXPECT_EQ(cam->aspect(), 1);
  cam->ResetAspect();
  screen.SetResolution(800, 800, true);
  // Taking the change also clears it, so the second call reports nothing new.
  EXPECT_TRUE(screen.TakeResolutionChange());
  EXPECT_FALSE(screen.TakeResolutionChange());
  EXPECT_TRUE(screen.fullScreen());
  EXPECT_EQ(cam->aspect(), 1);
}

// The rows are cumulative: each one changes the scene left by the row before, so their order
// matters. A count goes up when visibility flips and stays put otherwise, as in the second row.
TEST(CameraTest, RenderersHearWhenTheyBecomeVisibleAndInvisible) {
  World world;
  Camera* cam = MakeCamera(world, "Cam", "MainCamera");
  GameObject* box = world.CreateObject("Box");
  box->transform().SetPosition({0, 0, 10});
  box->AddComponent<MeshFilter>()->SetMesh(Mesh::Box());
  auto* renderer = box->AddComponent<MeshRenderer>();
  // Sits on the renderer's own object, because that is the object whose components are notified.
  auto* seen = box->AddComponent<SeenCounter>();

  struct Step {
    const char* what;
    std::function<void()> change;
    bool visible;
    int visibleCount, invisibleCount;
  };
  const std::vector<Step> steps = {
      {"in front", [] {}, true, 1, 0},
      {"still in front: no repeat", [] {}, true, 1, 0},
      {"camera turned away", [&] { cam->transform().SetEulerAngles({0, 180, 0}); }, false, 1, 1},
      {"camera turned back", [&] { cam->transform().SetEulerAngles({0, 0, 0}); }, true, 2, 1},
      {"beyond the far plane", [&] { cam->farClipPlane = 5; }, false, 2, 2},
      {"far plane back", [&] { cam->farClipPlane = 1000; }, true, 3, 2},
      {"renderer disabled", [&] { renderer->SetEnabled(false); }, false, 3, 3},
      {"renderer enabled", [&] { renderer->SetEnabled(true); }, true, 4, 3},
      {"camera disabled", [&] { cam->SetEnabled(false); }, false, 4, 4},
      {"another camera sees it edge-on", [&] {
         // The first camera was switched off in the row before, so this one alone makes the box
         // visible. From x = 20, a turn of -90 degrees about y points it along -x, straight at the
         // box.
         Camera* side = MakeCamera(world, "Side", "Untagged", {20, 0, 10});
         side->transform().SetEulerAngles({0, -90, 0});
       }, true, 5, 4},
      {"layer not drawn by that camera", [&] {
         box->SetLayer(3);
         // Clears bit 3 of the mask and keeps the others, so this camera skips layer 3, where the
         // box has just been put.
         world.Find("Side")->GetComponent<Camera>()->cullingMask = ~(1 << 3);
       }, false, 5, 5},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    // Visibility is worked out during the step, so the change has to be made first and the results
    // read afterwards.
    world.Step(1 / 60.f);
    EXPECT_EQ(renderer->isVisible(), s.visible);
    EXPECT_EQ(seen->visible, s.visibleCount);
    EXPECT_EQ(seen->invisible, s.invisibleCount);
  }
}

TEST(CameraTest, BoxJustOutsideTheSideOfTheViewIsNotSeen) {
  World world;
  Camera* cam = MakeCamera(world, "Cam", "MainCamera");
  // Tangent of half the 60 degree vertical view, times the aspect, times the distance: 0.577 *
  // 1.778 * 10 is about 10.26.
  float halfWidth = std::tan(30 * kDeg2Rad) * cam->aspect() * 10;  // at 10 m
  // Thin boxes, so the view's widening with distance does not blur the edge.
  EXPECT_TRUE(cam->SeesBounds(Bounds({halfWidth + 0.4f, 0, 10}, {1, 1, 0.01f})));
  // The box is 1 wide, so it reaches 0.5 to each side of its centre. A centre 0.4 beyond the edge
  // leaves 0.1 inside the view, and one 0.6 beyond leaves it 0.1 outside.
  EXPECT_FALSE(cam->SeesBounds(Bounds({halfWidth + 0.6f, 0, 10}, {1, 1, 0.01f})));
  EXPECT_FALSE(cam->SeesBounds(Bounds({0, -std::tan(30 * kDeg2Rad) * 10 - 0.6f, 10}, {1, 1, 0.01f})));
  // Behind the camera, though exactly on its axis.
  EXPECT_FALSE(cam->SeesBounds(Bounds({0, 0, -5}, {1, 1, 1})));
}

TEST(GraphicsWorldTest, QualityLevelsTierAndRenderSection) {
  World world;
  auto& g = world.Module<GraphicsWorld>();
  QualitySettings& q = g.quality();
  EXPECT_EQ(q.names(), (std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
  // Passing false holds back the expensive changes. Shadow resolution follows the new level at
  // once, while anti-aliasing is read through its own active value, which the later call with true
  // brings to the level's setting.
  q.SetQualityLevel(5, false);
  EXPECT_EQ(q.GetQualityLevel(), 5);
  EXPECT_EQ(q.current().shadowResolution, 2048);
  EXPECT_EQ(q.activeAntiAliasing(), 2) << "the expensive change was applied";
  q.SetQualityLevel(0, true);
  EXPECT_EQ(q.activeAntiAliasing(), 0);
  Log::Clear();
  // Levels run from 0 to 5. One outside that range is logged and ignored, so level 0 stays in
  // force.
  q.SetQualityLevel(9);
  EXPECT_EQ(q.GetQualityLevel(), 0);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Quality level 9"));

  EXPECT_EQ(g.graphicsTier(), 1);
  // Tiers, unlike quality levels, are clamped to the range 0 to 2: 7 becomes 2 and -1 becomes 0.
  g.SetGraphicsTier(7);
  EXPECT_EQ(g.graphicsTier(), 2);
  g.SetGraphicsTier(-1);
  EXPECT_EQ(g.graphicsTier(), 0);

  ASSERT_TRUE(world.LoadSceneJson("Foggy", R"({"render": {"fog": true, "fogMode": "Linear", "fogStart": 20,
      "fogEnd": 120, "fogColor": [0.6, 0.6, 0.7], "ambientLight": "#202020"}})").ok());
  EXPECT_TRUE(g.renderSettings().fog);
  EXPECT_EQ(g.renderSettings().fogMode, FogMode::Linear);
  EXPECT_EQ(g.renderSettings().fogEnd, 120);
  Result<void> bad = world.LoadSceneJson("Bad", R"({"render": {"fogMode": "Thick"}})");
  EXPECT_FALSE(bad.ok());
  // The error must quote the rejected value, so that it can be found in the scene file.
  EXPECT_NE(bad.error().find("Thick"), std::string::npos) << bad.error();
  // A new scene starts from the default settings.
  ASSERT_TRUE(world.LoadSceneJson("Clear", R"({"objects": []})").ok());
  EXPECT_FALSE(g.renderSettings().fog);
}

// The list follows the order of the objects in the file. "Lamp" gives no light type and so shows
// the default, Point. The outer "type" picks the component, and the one inside "fields" is the
// light's own.
TEST(GraphicsWorldTest, LightsAreListedFromSceneFiles) {
  World world;
  ASSERT_TRUE(world.LoadSceneJson("Lit", R"({"objects": [{"name": "Sun", "rotation": [50, 30, 0], "components": [
      {"type": "Light", "fields": {"type": "Directional", "intensity": 1.2, "color": [1, 0.95, 0.9], "shadows": "Soft"}}]},
      {"name": "Lamp", "components": [{"type": "Light", "fields": {"range": 8}}]}]})").ok());
  auto& lights = world.Module<GraphicsWorld>().lights();
  ASSERT_EQ(lights.size(), 2u);
  EXPECT_EQ(lights[0]->type, LightType::Directional);
  EXPECT_EQ(lights[0]->shadows, LightShadows::Soft);
  EXPECT_FLOAT_EQ(lights[0]->intensity, 1.2f);
  EXPECT_EQ(lights[1]->type, LightType::Point);
  EXPECT_EQ(lights[1]->range, 8);
}

}  // namespace
}  // namespace kerb
