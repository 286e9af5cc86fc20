// How lamps light surfaces next to the sun: a lamp near the player lights a large ground there
// even when other lamps stand nearer the ground's middle, and a lamp lights what lies in the
// sun's shadow (the shadow takes away the sun's light only).
#include <gtest/gtest.h>

#include <string>

#include "engine/core/GameObject.h"
#include "engine/graphics/Camera.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Light.h"
#include "engine/graphics/QualitySettings.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using LampLightTest = WindowTest;

std::string Lamp(const std::string& name, const std::string& pos, const std::string& colour) {
  return R"({"name": ")" + name + R"(", "position": )" + pos + R"(, "components": [{"type": "Light",
      "fields": {"type": "Point", "range": 4, "intensity": 2, "color": )" + colour + "}}]}";
}

std::string Ground(float scale) {
  return R"({"name": "Ground", "scale": [)" + std::to_string(scale) + ", 1, " + std::to_string(scale) +
         R"(], "components": [{"type": "MeshFilter", "fields": {"mesh": "Plane"}},
      {"type": "MeshRenderer", "fields": {"materials": [{"name": "G", "shader": "standard", "color": [0.7, 0.7, 0.7]}],
       "castShadows": false}}]})";
}

// A 100 m ground seen from near its south end, a red lamp just in front of the camera and two
// green ones in the ground's middle, 40 m off: the shaders have two lamp slots.
TEST_F(LampLightTest, ALampNearTheViewLightsALargeGroundThere) {
  Open(R"({"render": {"ambientLight": [0.15, 0.15, 0.15]}, "objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 3, -46], "rotation": [30, 0, 0],
     "components": [{"type": "Camera"}]},
    {"name": "Sun", "rotation": [60, 0, 0], "components": [{"type": "Light",
      "fields": {"type": "Directional", "intensity": 0.1}}]},
    )" + Ground(10) + ", " + Lamp("Near", "[0, 0.8, -41]", "[1, 0, 0]") + ", " +
       Lamp("MiddleA", "[-1, 0.8, 0]", "[0, 1, 0]") + ", " + Lamp("MiddleB", "[1, 0.8, 0]", "[0, 1, 0]") + "]}");
  world->Module<GraphicsWorld>().quality().SetQualityLevel(3);  // "Good": two lamps per object
  Camera* cam = world->Find("Camera")->GetComponent<Camera>();
  const Vec3 under = cam->WorldToScreenPoint({0, 0, -41});
  const int x = static_cast<int>(under.x), y = static_cast<int>(under.y);
  ASSERT_TRUE(x > 0 && x < 320 && y > 0 && y < 240) << x << "," << y;
  const Rgb lit = Draw(3).At(x, y);
  world->Find("Near")->SetActive(false);
  const Rgb unlit = Draw(3).At(x, y);
  EXPECT_GT(lit.r, unlit.r + 40) << lit << " against " << unlit;
  EXPECT_LT(lit.g, lit.r) << lit;
}

// A canopy over the ground throws the sun's shadow; a lamp stands in it.
TEST_F(LampLightTest, ALampLightsWhatLiesInTheSunsShadow) {
  Open(R"({"render": {"ambientLight": [0.1, 0.1, 0.1]}, "objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 2.5, -7], "rotation": [20, 0, 0],
     "components": [{"type": "Camera"}]},
    {"name": "Sun", "rotation": [90, 0, 0], "components": [{"type": "Light",
      "fields": {"type": "Directional", "intensity": 1.2, "shadows": "Soft"}}]},
    {"name": "Canopy", "position": [0, 4, 0], "scale": [8, 0.2, 8], "components": [{"type": "MeshFilter",
      "fields": {"mesh": "Box"}}, {"type": "MeshRenderer", "fields": {"materials": [{"name": "C", "shader": "standard",
      "color": [0.5, 0.5, 0.5]}]}}]},
    )" + Ground(3) + ", " + Lamp("Lamp", "[0, 0.8, 0]", "[0, 1, 0]") + "]}");
  world->Module<GraphicsWorld>().quality().SetQualityLevel(3);
  Camera* cam = world->Find("Camera")->GetComponent<Camera>();
  const Vec3 under = cam->WorldToScreenPoint({0, 0, 0});
  const Vec3 sunny = cam->WorldToScreenPoint({0, 0, -5.5f});
  const int x = static_cast<int>(under.x), y = static_cast<int>(under.y);
  ASSERT_TRUE(x > 0 && x < 320 && y > 0 && y < 240) << x << "," << y;
  Frame withLamp = Draw(3);
  world->Find("Lamp")->SetActive(false);
  Frame without = Draw(3);
  const Rgb shaded = without.At(x, y);
  // The ground under the canopy is in shadow, the ground out in front of it in the sun.
  EXPECT_GT(without.At(static_cast<int>(sunny.x), static_cast<int>(sunny.y)).brightness(), shaded.brightness() + 150)
      << without.At(static_cast<int>(sunny.x), static_cast<int>(sunny.y)) << " against " << shaded;
  // The lamp lights the shaded ground green.
  EXPECT_GT(withLamp.At(x, y).g, shaded.g + 60) << withLamp.At(x, y) << " against " << shaded;
}

}  // namespace
}  // namespace kerb::test
