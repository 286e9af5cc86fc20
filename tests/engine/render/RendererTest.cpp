// The renderer's basic facts, checked on real frames: what stands in front of the camera covers
// the centre, camera switches and culling masks change the view, fog, sun shadows and particles
// show, window sizes follow the game's resolution, and cached pictures go with their textures.
#include <gtest/gtest.h>

#include <functional>

#include <fmt/format.h>

#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"
#include "engine/graphics/ParticleSystem.h"
#include "engine/graphics/QualitySettings.h"
#include "engine/ui/UIImage.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using RendererTest = WindowTest;

std::string Box(const std::string& name, const std::string& pos, const std::string& color,
                const std::string& shader = "unlit", const std::string& extra = "") {
  return R"({"name": ")" + name + R"(", "position": )" + pos + extra +
         R"(, "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
             {"type": "MeshRenderer", "fields": {"materials": [{"name": ")" + name +
         R"(Mat", "shader": ")" + shader + R"(", "color": )" + color + "}]}}]}";
}

std::string CameraObject(const std::string& name, const std::string& pos, const std::string& rot,
                         const std::string& fields = "{}", bool active = true, const std::string& tag = "MainCamera") {
  return R"({"name": ")" + name + R"(", "tag": ")" + tag + R"(", "active": )" + (active ? "true" : "false") +
         R"(, "position": )" + pos + R"(, "rotation": )" + rot + R"(, "components": [{"type": "Camera", "fields": )" +
         fields + "}]}";
}

std::string Scene(const std::vector<std::string>& objects, const std::string& render = "{}") {
  std::string s = R"({"render": )" + render + R"(, "objects": [)";
  for (size_t i = 0; i < objects.size(); ++i) s += (i ? ", " : "") + objects[i];
  return s + "]}";
}

TEST_F(RendererTest, BoxInFrontOfTheCameraCoversTheCentreAndTheSkyTheRest) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"), Box("Red", "[0, 0, 4]", "[1, 0, 0]")}));
  Frame f = Draw();
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 240);
  for (auto [dx, dy] : {std::pair{0, 0}, {-10, 0}, {10, 0}, {0, -10}, {0, 10}})
    EXPECT_TRUE(Reddish(f.At(160 + dx, 120 + dy))) << f.At(160 + dx, 120 + dy);
  // A 1 m box 4 m away fills well under half the 60 degree view: the corners are sky.
  for (auto [x, y] : {std::pair{2, 2}, {317, 2}, {2, 237}, {317, 237}}) {
    Rgb c = f.At(x, y);
    EXPECT_FALSE(Reddish(c)) << x << "," << y << " " << c;
    EXPECT_GT(c.b, c.r) << "sky is blue at " << x << "," << y << " " << c;
  }
}

// A material naming a picture of content/textures shows it: the red and white halves of the
// barrier bands on a box, where a missing picture draws the colour alone.
TEST_F(RendererTest, MaterialTexturesComeFromContentPictures) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"),
              R"({"name": "Bands", "position": [0, 0, 3], "scale": [2.4, 2.4, 0.1], "components": [
                  {"type": "MeshFilter", "fields": {"mesh": "Box"}},
                  {"type": "MeshRenderer", "fields": {"materials": [{"name": "BandsMat", "shader": "unlit",
                    "color": [1, 1, 1], "texture": "BandsRedWhite"}]}}]})",
              R"({"name": "Plain", "position": [0, 2.2, 3], "components": [
                  {"type": "MeshFilter", "fields": {"mesh": "Box"}},
                  {"type": "MeshRenderer", "fields": {"materials": [{"name": "PlainMat", "shader": "unlit",
                    "color": [0, 1, 0], "texture": "NoSuchPicture"}]}}]})"}));
  Frame f = Draw();
  auto white = [](Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  auto green = [](Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; };
  const int red = f.Count(60, 30, 260, 160, Reddish), light = f.Count(60, 30, 260, 160, white);
  EXPECT_GT(red, 2000);
  EXPECT_GT(light, 2000);
  EXPECT_GT(f.Count(0, 180, 320, 240, green), 500) << "the colour without a picture";
}

// Point lights light the scene where the quality level has per-pixel lights, and are left out
// at the levels without ("Fastest", "Fast").
TEST_F(RendererTest, PointLightsFollowTheQualitysPixelLights) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"),
              Box("Wall", "[0, 0, 4]", "[1, 1, 1]", "standard", R"(, "scale": [6, 6, 0.2])"),
              R"({"name": "Lamp", "position": [0, 0, 2.5], "components": [{"type": "Light",
                  "fields": {"type": "Point", "range": 6, "intensity": 2, "color": [1, 0.8, 0.5]}}]})"},
             R"({"ambientLight": [0.05, 0.05, 0.05]})"));
  QualitySettings& q = world->Module<GraphicsWorld>().quality();
  auto lit = [](Rgb c) { return c.brightness() > 120; };
  q.SetQualityLevel(3);  // "Good": two per-pixel lights
  const int good = Draw().Count(100, 60, 220, 180, lit);
  q.SetQualityLevel(0);  // "Fastest": none
  const int fastest = Draw().Count(100, 60, 220, 180, lit);
  EXPECT_GT(good, 3000);
  EXPECT_LT(fastest, good / 10);
}

// A material's "_TintColor" is the colour it draws with (light shafts fade through its opacity).
TEST_F(RendererTest, TintColourIsDrawn) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"),
              R"({"name": "Shaft", "position": [0, 0, 4], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
                  {"type": "MeshRenderer", "fields": {"materials": [{"name": "ShaftMat", "shader": "unlit",
                    "colors": {"_TintColor": [1, 0, 0, 1]}}]}}]})"}));
  EXPECT_TRUE(Reddish(Draw().At(160, 120)));
}

TEST_F(RendererTest, PositiveXShowsOnTheRight) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"), Box("Red", "[1.2, 0, 4]", "[1, 0, 0]"),
              Box("Blue", "[-1.2, 0, 4]", "[0, 0, 1]")}));
  Frame f = Draw();
  EXPECT_GT(f.Count(160, 0, 320, 240, Reddish), 500);
  EXPECT_EQ(f.Count(0, 0, 160, 240, Reddish), 0);
  EXPECT_GT(f.Count(0, 0, 160, 240, Bluish), 500);
}

// With no camera at all the window still clears, to the sky colour, from the first frame on.
TEST_F(RendererTest, AWorldWithoutCamerasShowsTheSkyColour) {
  Open(Scene({Box("Red", "[0, 0, 4]", "[1, 0, 0]")}, R"({"skyColor": [0, 0, 1, 1]})"));
  for (int frame = 0; frame < 2; ++frame) {
    Frame f = Draw();
    EXPECT_TRUE(Bluish(f.Centre())) << f.Centre();
    EXPECT_TRUE(Bluish(f.At(5, 5))) << f.At(5, 5);
  }
}

TEST_F(RendererTest, SwitchingCamerasChangesTheView) {
  // Two cameras at one spot looking opposite ways, a red box ahead of one, a blue of the other.
  Open(Scene({CameraObject("Front", "[0, 1, 0]", "[0, 0, 0]"),
              CameraObject("Back", "[0, 1, 0]", "[0, 180, 0]", "{}", false),
              Box("Red", "[0, 1, 4]", "[1, 0, 0]"), Box("Blue", "[0, 1, -4]", "[0, 0, 1]")}));
  EXPECT_TRUE(Reddish(Draw().Centre()));
  ObjectNamed("Front")->SetActive(false);
  ObjectNamed("Back")->SetActive(true);
  Rgb c = Draw().Centre();
  EXPECT_TRUE(Bluish(c)) << c;
}

TEST_F(RendererTest, FieldOfViewAndCullingMaskAreHonoured) {
  // Layer 8 is left out of the camera's mask: its box is not drawn, the background shows.
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]",
                           R"({"clearFlags": "SolidColor", "backgroundColor": [0, 1, 0, 1], "cullingMask": -257,
                               "fieldOfView": 20})"),
              Box("Red", "[0, 0, 6]", "[1, 0, 0]"), Box("Hidden", "[0, 0, 3]", "[0, 0, 1]", "unlit", R"(, "layer": 8)")}));
  Frame f = Draw();
  EXPECT_TRUE(Reddish(f.Centre())) << f.Centre();
  EXPECT_EQ(f.Count(0, 0, 320, 240, Bluish), 0);
  // At 20 degrees a 1 m box 6 m away spans about half the height (60 degrees: about a sixth).
  int rows = f.Count(160, 0, 161, 240, Reddish);
  EXPECT_GT(rows, 100);
  EXPECT_LT(rows, 160);
  Rgb corner = f.At(1, 1);
  EXPECT_GT(corner.g, 200) << corner;
  EXPECT_LT(corner.r, 40) << corner;
}

TEST_F(RendererTest, DenseFogHidesFarObjects) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"), Box("Near", "[-0.8, 0, 3]", "[1, 0, 0]"),
              Box("Far", "[0, 0, 60]", "[1, 0, 0]", "unlit", R"(, "scale": [20, 20, 1])")},
             R"({"fog": true, "fogMode": "Linear", "fogStart": 5, "fogEnd": 30, "fogColor": [0, 1, 0]})"));
  Frame f = Draw();
  Rgb far = f.At(250, 120);
  EXPECT_GT(far.g, 200) << "the far wall is lost in green fog: " << far;
  EXPECT_LT(far.r, 60) << far;
  EXPECT_TRUE(Reddish(f.At(110, 120))) << "the near box is clear of it: " << f.At(110, 120);
}

TEST_F(RendererTest, SunLightsTheFacesTurnedToIt) {
  // A sun from the camera's side lights the box's front; from behind, only ambient light is left.
  for (bool fromFront : {true, false}) {
    SCOPED_TRACE(fromFront ? "sun behind the camera" : "sun behind the box");
    TearDown();
    world = std::make_unique<World>();
    std::string sun = R"({"name": "Sun", "rotation": [0, )" + std::string(fromFront ? "0" : "180") +
                      R"(, 0], "components": [{"type": "Light", "fields": {"type": "Directional", "intensity": 1}}]})";
    Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"), sun, Box("Box", "[0, 0, 4]", "[1, 1, 1]", "standard")},
               R"({"ambientLight": [0.1, 0.1, 0.1]})"));
    int b = Draw().Centre().brightness();
    if (fromFront)
      EXPECT_GT(b, 500);
    else
      EXPECT_LT(b, 150);
  }
}

TEST_F(RendererTest, SunCastsShadowsAtQualityLevelsThatHaveThem) {
  // A slab hangs over the ground with the sun high up; the camera sees the slab's shadow on the
  // ground from the side. The spot is darker with shadows than at a level without them.
  std::string sun = R"({"name": "Sun", "rotation": [60, 170, 0], "components": [{"type": "Light",
      "fields": {"type": "Directional", "intensity": 1, "shadows": "Soft"}}]})";
  std::string ground = R"({"name": "Ground", "scale": [4, 1, 4], "components": [
      {"type": "MeshFilter", "fields": {"mesh": "Plane"}},
      {"type": "MeshRenderer", "fields": {"materials": [{"name": "G", "shader": "standard", "color": [1, 1, 1]}]}}]})";
  Open(Scene({CameraObject("Camera", "[0, 8, -8]", "[45, 0, 0]"), sun, ground,
              Box("Slab", "[0, 1.5, 0]", "[1, 1, 1]", "standard", R"(, "scale": [1.5, 0.2, 1.5])")},
             R"({"ambientLight": [0.15, 0.15, 0.15]})"));
  GraphicsWorld& gw = world->Module<GraphicsWorld>();
  QualityLevel withShadows{"High", 1024, 40, 500, 0, 2, false};
  QualityLevel without{"Low", 0, 0, 500, 0, 2, false};
  gw.quality().SetLevels({without, withShadows});
  Camera* cam = world->Find("Camera")->GetComponent<Camera>();
  // Where the sun's ray through the slab's middle meets the ground.
  Vec3 toSun = world->Find("Sun")->GetComponent<Light>()->direction();
  Vec3 slab{0, 1.5f, 0};
  Vec3 spot = cam->WorldToScreenPoint(slab + toSun * (slab.y / -toSun.y));
  Vec3 lit = cam->WorldToScreenPoint({0, 0, -3.0f});
  gw.quality().SetQualityLevel(1);
  Frame shadowed = Draw(2);
  gw.quality().SetQualityLevel(0);
  Frame plain = Draw(2);
  int x = static_cast<int>(spot.x), y = static_cast<int>(spot.y);
  EXPECT_GT(plain.At(x, y).brightness(), 450) << plain.At(x, y);
  EXPECT_LT(shadowed.At(x, y).brightness(), plain.At(x, y).brightness() / 2) << shadowed.At(x, y);
  // Open ground stays lit.
  int lx = static_cast<int>(lit.x), ly = static_cast<int>(lit.y);
  EXPECT_GT(shadowed.At(lx, ly).brightness(), 450) << shadowed.At(lx, ly);
}

// The slab test's sun and ground, for the tests below.
std::string ShadowSun(const std::string& shadows = "Soft") {
  return R"({"name": "Sun", "rotation": [60, 170, 0], "components": [{"type": "Light",
      "fields": {"type": "Directional", "intensity": 1, "shadows": ")" + shadows + R"("}}]})";
}
std::string ShadowGround(float scale) {
  return R"({"name": "Ground", "scale": [)" + std::to_string(scale) + ", 1, " + std::to_string(scale) +
         R"(], "components": [{"type": "MeshFilter", "fields": {"mesh": "Plane"}},
      {"type": "MeshRenderer", "fields": {"materials": [{"name": "G", "shader": "standard", "color": [1, 1, 1]}]}}]})";
}

// Each split of the sun's maps holds its own stretch of the view: slabs near the camera, at a
// middle distance and far out each leave their shadow on the ground, and the ground between
// them stays lit, with three splits, with two and with one map.
TEST_F(RendererTest, ShadowsShowNearAndFarAlongTheView) {
  struct Slab {
    const char* name;
    Vec3 position;
    float size;
  };
  const Slab slabs[] = {{"Near", {0.6f, 0.35f, 0.4f}, 0.5f}, {"Middle", {-2, 1, 9}, 2}, {"Far", {5, 3, 45}, 7}};
  std::vector<std::string> objects = {CameraObject("Camera", "[0, 1.5, -2]", "[25, 0, 0]"), ShadowSun(),
                                      ShadowGround(20)};
  for (const Slab& s : slabs)
    objects.push_back(Box(s.name, fmt::format("[{}, {}, {}]", s.position.x, s.position.y, s.position.z), "[1, 1, 1]",
                          "standard", fmt::format(R"(, "scale": [{0}, {1}, {0}])", s.size, s.size / 8)));
  Open(Scene(objects, R"({"ambientLight": [0.15, 0.15, 0.15]})"));
  GraphicsWorld& gw = world->Module<GraphicsWorld>();
  Camera* cam = world->Find("Camera")->GetComponent<Camera>();
  Vec3 toSun = world->Find("Sun")->GetComponent<Light>()->direction();
  for (int splits : {3, 2, 1}) {
    SCOPED_TRACE(fmt::format("{} splits", splits));
    gw.quality().SetLevels({{"Low", 0, 0, 500, 0, 2, false}, {"High", 1024, 100, 500, 0, 2, false, splits}});
    gw.quality().SetQualityLevel(1);
    Frame shadowed = Draw(2);
    gw.quality().SetQualityLevel(0);
    Frame plain = Draw(2);
    for (const Slab& s : slabs) {
      SCOPED_TRACE(s.name);
      Vec3 spot = cam->WorldToScreenPoint(s.position + toSun * (s.position.y / -toSun.y));
      int x = static_cast<int>(spot.x), y = static_cast<int>(spot.y);
      ASSERT_TRUE(x > 0 && x < 320 && y > 0 && y < 240) << x << "," << y;
      EXPECT_GT(plain.At(x, y).brightness(), 400) << plain.At(x, y);
      EXPECT_LT(shadowed.At(x, y).brightness(), plain.At(x, y).brightness() / 2) << shadowed.At(x, y);
    }
    // Open ground between the slabs' shadows.
    Vec3 open = cam->WorldToScreenPoint({-3, 0, 3});
    EXPECT_GT(shadowed.At(static_cast<int>(open.x), static_cast<int>(open.y)).brightness(), 400);
  }
}

// What each quality level asks of the sun's shadows is what OGRE draws: its number of splits,
// its resolution for the nearest one, its reach, none at the levels without shadows, and none
// for a sun that casts none.
TEST_F(RendererTest, EachQualityLevelsShadowMapsReachTheRenderer) {
  Open(Scene({CameraObject("Camera", "[0, 8, -8]", "[45, 0, 0]"), ShadowSun(), ShadowGround(4)}));
  QualitySettings& q = world->Module<GraphicsWorld>().quality();
  ASSERT_GE(q.levels().size(), 6u);
  for (size_t i = 0; i < q.levels().size(); ++i) {
    const QualityLevel& level = q.levels()[i];
    SCOPED_TRACE(level.name);
    q.SetQualityLevel(static_cast<int>(i));
    Draw();
    RendererShadowMaps maps = renderer->shadowMaps();
    if (level.shadowResolution == 0 || level.shadowDistance == 0) {
      EXPECT_TRUE(maps.sizes.empty());
      continue;
    }
    // Of three splits the two farther take half the resolution; of two, the far one keeps it; one
    // map has the full resolution.
    ASSERT_EQ(maps.sizes.size(), static_cast<size_t>(level.shadowSplits));
    EXPECT_EQ(maps.sizes[0], level.shadowResolution);
    for (size_t k = 1; k < maps.sizes.size(); ++k)
      EXPECT_EQ(maps.sizes[k], level.shadowSplits == 3 ? level.shadowResolution / 2 : level.shadowResolution);
    EXPECT_FLOAT_EQ(maps.distance, level.shadowDistance);
  }
  q.SetQualityLevel(3);
  world->Find("Sun")->GetComponent<Light>()->shadows = LightShadows::None;
  Draw();
  EXPECT_TRUE(renderer->shadowMaps().sizes.empty());
}

// The shaders light each pixel with a fixed number of light slots, set by the scene's lights and
// the level: a lamp that appears after the first frames (its object made active, or made then, as
// the vehicles' night lights are) lights the wall on that frame, and the wall is dark again once
// the lamp is switched off.
TEST_F(RendererTest, ALampThatAppearsLaterLightsOnThatFrame) {
  for (bool made : {false, true}) {
    SCOPED_TRACE(made ? "made later" : "activated later");
    TearDown();
    world = std::make_unique<World>();
    std::vector<std::string> objects = {CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"),
                                        Box("Wall", "[0, 0, 4]", "[1, 1, 1]", "standard", R"(, "scale": [6, 6, 0.2])")};
    if (!made)
      objects.push_back(R"({"name": "Lamp", "active": false, "position": [0, 0, 2.5], "components": [{"type": "Light",
          "fields": {"type": "Point", "range": 6, "intensity": 2, "color": [1, 0.8, 0.5]}}]})");
    Open(Scene(objects, R"({"ambientLight": [0.05, 0.05, 0.05]})"));
    world->Module<GraphicsWorld>().quality().SetQualityLevel(3);
    auto lit = [](Rgb c) { return c.brightness() > 120; };
    const int dark = Draw(3).Count(100, 60, 220, 180, lit);
    Light* lamp = nullptr;
    if (made) {
      GameObject* o = world->CreateObject("Lamp");
      o->transform().SetPosition({0, 0, 2.5f});
      lamp = o->AddComponent<Light>();
      lamp->type = LightType::Point;
      lamp->range = 6;
      lamp->intensity = 2;
      lamp->color = Color{1, 0.8f, 0.5f, 1};
    } else {
      ObjectNamed("Lamp")->SetActive(true);
      lamp = ObjectNamed("Lamp")->GetComponent<Light>();
    }
    const int on = Draw().Count(100, 60, 220, 180, lit);
    lamp->SetEnabled(false);
    const int off = Draw().Count(100, 60, 220, 180, lit);
    EXPECT_LT(dark, 100);
    EXPECT_GT(on, 3000);
    EXPECT_LT(off, 100);
  }
}

TEST_F(RendererTest, DrawDistanceOfTheQualityLevelLimitsTheView) {
  // A wall 200 m away: drawn at a level that sees 500 m, gone at one that sees 150 m.
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"),
              Box("Far", "[0, 0, 200]", "[1, 0, 0]", "unlit", R"(, "scale": [80, 80, 1])")}));
  QualitySettings& q = world->Module<GraphicsWorld>().quality();
  q.SetLevels({{"Near", 0, 0, 150, 0, 0, false}, {"Far", 0, 0, 500, 0, 0, false}});
  q.SetQualityLevel(1);
  EXPECT_TRUE(Reddish(Draw().Centre()));
  q.SetQualityLevel(0);
  Rgb c = Draw().Centre();
  EXPECT_FALSE(Reddish(c)) << c;
}

TEST_F(RendererTest, ParticlesAreDrawnWithTheirColour) {
  std::string smoke = R"({"name": "Smoke", "position": [0, 0, 5], "components": [{"type": "ParticleSystem",
      "fields": {"startSpeed": 0, "startSize": 3, "startLifetime": 10, "startColor": [1, 0, 0, 1],
                 "emissionRate": 0, "bursts": [{"time": 0, "count": 20}], "shape": "Point",
                 "material": {"name": "Smoke", "shader": "particles/alpha"}}}]})";
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]", R"({"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]})"),
              smoke}));
  Frame f = Draw(3);
  EXPECT_GT(f.Centre().r, 150) << f.Centre();
  EXPECT_LT(f.Centre().g, 40) << f.Centre();
  // The dot fades out towards its edge: far from the centre nothing shows.
  EXPECT_LT(f.At(5, 5).brightness(), 30) << f.At(5, 5);
}

TEST_F(RendererTest, PaintedMeshesShowTheirVertexColours) {
  // Generated bodies carry their paint per vertex: it replaces the material's colour, lit or not.
  for (const char* shader : {"unlit", "standard"}) {
    SCOPED_TRACE(shader);
    TearDown();
    world = std::make_unique<World>();
    std::string sun = R"({"name": "Sun", "components": [{"type": "Light", "fields": {"type": "Directional"}}]})";
    Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"), sun, Box("Body", "[0, 0, 4]", "[1, 0, 0]", shader)}));
    EXPECT_TRUE(Reddish(Draw().Centre()));
    std::shared_ptr<Mesh> mesh = world->Find("Body")->GetComponent<MeshFilter>()->mesh();
    mesh->colors.assign(mesh->vertices.size(), Color{0, 0, 1, 1});
    mesh->MarkChanged();
    Rgb c = Draw().Centre();
    EXPECT_TRUE(Bluish(c)) << c;
  }
}

TEST_F(RendererTest, WindowFollowsTheGamesResolution) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"), Box("Red", "[0, 0, 4]", "[1, 0, 0]")}));
  Screen& screen = world->Module<GraphicsWorld>().screen();
  screen.SetResolution(400, 200, false);
  Frame f = Draw(2);
  EXPECT_EQ(f.width, 400);
  EXPECT_EQ(f.height, 200);
  EXPECT_EQ(screen.width(), 400);
  EXPECT_EQ(screen.height(), 200);
  // The aspect follows: the box is still square on screen.
  int wide = f.Count(0, 100, 400, 101, Reddish), tall = f.Count(200, 0, 201, 200, Reddish);
  EXPECT_NEAR(wide, tall, 3);
}

TEST_F(RendererTest, ScreenshotIsAPngOfTheFrame) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]"), Box("Red", "[0, 0, 4]", "[1, 0, 0]")}));
  Draw();
  std::string path = testing::TempDir() + "render_shot.png";
  Result<void> shot = renderer->SaveScreenshot(path);
  ASSERT_TRUE(shot) << shot.error();
  FILE* fp = std::fopen(path.c_str(), "rb");
  ASSERT_TRUE(fp);
  unsigned char head[24] = {};
  size_t n = std::fread(head, 1, sizeof head, fp);
  std::fclose(fp);
  ASSERT_EQ(n, sizeof head);
  EXPECT_EQ(head[1], 'P');
  EXPECT_EQ(head[2], 'N');
  // The header's size fields (big-endian) say 320 by 240.
  EXPECT_EQ((head[16] << 24) | (head[17] << 16) | (head[18] << 8) | head[19], 320);
  EXPECT_EQ((head[20] << 24) | (head[21] << 16) | (head[22] << 8) | head[23], 240);
  Result<void> refused = renderer->SaveScreenshot("/nonexistent-folder/shot.png");
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.error().find("/nonexistent-folder/shot.png"), std::string::npos) << refused.error();
  EXPECT_EQ(refused.failure().file, "/nonexistent-folder/shot.png");
}

// The three places a picture is shown from the renderer's caches: a material shared by look,
// an interface image, a particle material. Each scene draws the picture over the centre.
struct PictureUser {
  const char* name;
  std::string scene;
  std::function<void(World&, std::shared_ptr<Texture>)> show;
};

std::vector<PictureUser> PictureUsers() {
  const std::string black = R"({"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]})";
  return {
      {"material", Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]", black), Box("Board", "[0, 0, 3]", "[1, 1, 1]")}),
       [](World& w, std::shared_ptr<Texture> t) {
         w.Find("Board")->GetComponent<MeshRenderer>()->sharedMaterials()[0]->SetMainTexture(std::move(t));
       }},
      {"interface", Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]", black),
                           R"({"name": "Canvas", "components": [{"type": "Canvas", "fields": {}}], "children": [
                               {"name": "Picture", "components": [
                                 {"type": "RectTransform", "fields": {"sizeDelta": [120, 120]}},
                                 {"type": "UIImage", "fields": {"color": [1, 1, 1, 1]}}]}]})"}),
       [](World& w, std::shared_ptr<Texture> t) {
         w.Find("Canvas/Picture")->GetComponent<UIImage>()->sprite.texture = std::move(t);
       }},
      {"particles", Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]", black),
                           R"({"name": "Smoke", "position": [0, 0, 5], "components": [{"type": "ParticleSystem",
                               "fields": {"startSpeed": 0, "startSize": 3, "startLifetime": 100,
                                          "startColor": [1, 1, 1, 1], "emissionRate": 0,
                                          "bursts": [{"time": 0, "count": 5}], "shape": "Point",
                                          "material": {"name": "Smoke", "shader": "particles/alpha"}}}]})"}),
       [](World& w, std::shared_ptr<Texture> t) {
         w.Find("Smoke")->GetComponent<ParticleSystem>()->material->SetMainTexture(std::move(t));
       }},
  };
}

// Made apart from its control block (not make_shared), as a picture handed over by other code
// may be: its memory is free again the moment the last holder lets go.
std::shared_ptr<Texture> SolidPicture(Color c) {
  std::shared_ptr<Texture> t(new Texture(4, 4));
  t->Fill(c);
  return t;
}

// A freed texture's address is often the next texture's: the caches must not take the new
// picture for the old one.
TEST_F(RendererTest, APictureMadeWhereAFreedOneLayShowsItselfNotTheOldOne) {
  for (const PictureUser& user : PictureUsers()) {
    SCOPED_TRACE(user.name);
    TearDown();
    world = std::make_unique<World>();
    Open(user.scene);
    std::shared_ptr<Texture> red = SolidPicture({1, 0, 0, 1});
    user.show(*world, red);
    Rgb first = Draw(2).Centre();
    EXPECT_TRUE(Reddish(first)) << first;

    const Texture* freed = red.get();
    user.show(*world, nullptr);
    red.reset();
    // The allocator hands the block back at once; the misses stay held so each try gets another.
    std::vector<std::shared_ptr<Texture>> misses;
    std::shared_ptr<Texture> blue = SolidPicture({0, 0, 1, 1});
    while (blue.get() != freed && misses.size() < 64) {
      misses.push_back(blue);
      blue = SolidPicture({0, 0, 1, 1});
    }
#ifndef __SANITIZE_ADDRESS__  // the address sanitizer holds freed memory back on purpose
    EXPECT_EQ(blue.get(), freed) << "the case needs the freed address again";
#endif
    user.show(*world, blue);
    Rgb second = Draw().Centre();
    EXPECT_TRUE(Bluish(second)) << second;
  }
}

// A scene unloaded leaves nothing of its pictures behind in the renderer.
TEST_F(RendererTest, UnloadingASceneEmptiesTheCachesOfItsPictures) {
  const std::string empty = Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]")});
  Open(empty);
  Draw();
  const RendererCacheSizes before = renderer->cacheSizes();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    for (const PictureUser& user : PictureUsers()) {
      Result<void> r = world->LoadSceneJson(user.name, user.scene);
      ASSERT_TRUE(r.ok()) << r.error();
      // Pictures that look alike are different textures: each is uploaded and has its own look.
      for (float shade : {0.25f, 0.5f, 1.0f}) {
        user.show(*world, SolidPicture({shade, 0, 0, 1}));
        Draw();
      }
    }
    const RendererCacheSizes during = renderer->cacheSizes();
    EXPECT_GT(during.textures, before.textures);
    Result<void> r = world->LoadSceneJson("Empty", empty);
    ASSERT_TRUE(r.ok()) << r.error();
    Draw();
    const RendererCacheSizes after = renderer->cacheSizes();
    EXPECT_EQ(after.textures, before.textures);
    EXPECT_EQ(after.looks, before.looks);
    EXPECT_EQ(after.uiMaterials, before.uiMaterials);
    EXPECT_EQ(after.particleMaterials, before.particleMaterials);
    EXPECT_EQ(after.warmedMaterials, before.warmedMaterials);
  }
}

// Traffic brings cars in a new paint and takes them away again all game long: each paint is
// shown while its car is there, and nothing of it stays once the car has gone.
TEST_F(RendererTest, CarsComingAndGoingInNewPaintsLeaveNoRecordsBehind) {
  Open(Scene({CameraObject("Camera", "[0, 0, 0]", "[0, 0, 0]")}));
  Draw(2);
  const RendererCacheSizes before = renderer->cacheSizes();
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    GameObject* car = world->CreateObject("Car");
    car->transform().SetPosition({0, 0, 4});
    car->AddComponent<MeshFilter>()->SetMesh(Mesh::Primitive("Box"));
    auto paint = std::make_shared<Material>();
    paint->SetShader("unlit");
    const float shade = 0.6f + 0.03f * static_cast<float>(round);
    paint->SetColor({shade, 0, 0, 1});
    car->AddComponent<MeshRenderer>()->SetMaterial(paint);
    paint.reset();
    const Rgb shown = Draw(2).Centre();
    EXPECT_TRUE(Reddish(shown)) << shown;
    EXPECT_NEAR(shown.r, shade * 255, 12) << "its own paint, not an earlier car's";
    EXPECT_GT(renderer->cacheSizes().warmedMaterials, before.warmedMaterials);
    world->Destroy(car);
    Draw(2);
    const RendererCacheSizes after = renderer->cacheSizes();
    EXPECT_EQ(after.looks, before.looks);
    EXPECT_EQ(after.warmedMaterials, before.warmedMaterials);
  }
}

}  // namespace
}  // namespace kerb::test
