// How materials take light: a glossy one shows the sun's highlight where it mirrors towards the
// camera and a matt one of the same colour does not; one that glows by itself keeps its colour
// in any light, and takes light again once it is made an ordinary surface (and the other way).
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/Material.h"
#include "engine/graphics/MeshRenderer.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using MaterialLightingTest = WindowTest;

std::string Plate(const std::string& name, float x, const std::string& floats) {
  return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) +
         R"(, 0, 0], "scale": [1.2, 0.1, 1.2], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
       {"type": "MeshRenderer", "fields": {"materials": [{"name": ")" + name +
         R"(", "shader": "standard", "color": [0.2, 0.2, 0.2], "floats": )" + floats + "}]}}]}";
}

TEST_F(MaterialLightingTest, OnlyGlossyMaterialsShowTheSunsHighlight) {
  // The camera looks down at 45 degrees from the south, the sun shines down at 45 degrees from
  // the north: the plates mirror the sun into the camera.
  Open(R"({"render": {"ambientLight": [0.1, 0.1, 0.1]}, "objects": [
    {"name": "Camera", "tag": "MainCamera", "position": [0, 3, -3], "rotation": [45, 0, 0],
     "components": [{"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Sun", "rotation": [45, 180, 0],
     "components": [{"type": "Light", "fields": {"type": "Directional", "intensity": 3}}]},
    )" + Plate("Glossy", -0.7f, R"({"_Glossiness": 0.9})") + ", " +
       Plate("Matt", 0.7f, "{}") + ", " + Plate("Unglossed", 2.1f, R"({"_Glossiness": 0})") + "]}");
  Frame f = Draw();
  // The plates' middles on screen: 0.7 m either side of the centre, 4.2 m away.
  const int dx = static_cast<int>(0.7 / (4.24 * 0.577) * 120);
  const Rgb glossy = f.At(160 - dx, 120), matt = f.At(160 + dx, 120);
  // Lit either way: the sun reaches both.
  EXPECT_GT(matt.brightness(), 150) << matt;
  // The highlight adds a tenth of the sun's light at most (0.1 of 0.3 of its colour, times three).
  EXPECT_GT(glossy.brightness(), matt.brightness() + 30) << glossy << " against " << matt;
  // No gloss at all is matt too.
  const Rgb unglossed = f.At(160 + 3 * dx, 120);
  EXPECT_NEAR(unglossed.brightness(), matt.brightness(), 12) << unglossed << " against " << matt;
}

// A box facing the camera, lit from the camera's side by a sun and a point light in front of it.
std::string LitBoxScene(const std::string& shader) {
  return R"({"render": {"ambientLight": [0, 0, 0]}, "objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera",
      "fields": {"clearFlags": "SolidColor", "backgroundColor": [0, 0, 0, 1]}}]},
    {"name": "Sun", "components": [{"type": "Light", "fields": {"type": "Directional", "intensity": 2}}]},
    {"name": "Lamp", "position": [0, 0, 3.3], "components": [{"type": "Light",
      "fields": {"type": "Point", "range": 3, "intensity": 2, "color": [0, 1, 0]}}]},
    {"name": "Box", "position": [0, 0, 4], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
      {"type": "MeshRenderer", "fields": {"materials": [{"name": "Paint", "shader": ")" + shader +
         R"(", "color": [0.5, 0.1, 0.1]}]}}]}
  ]})";
}

TEST_F(MaterialLightingTest, WhatGlowsKeepsItsColourInAnyLightAndTakesLightOnceLit) {
  Open(LitBoxScene("unlit"));
  world->Module<GraphicsWorld>().quality().SetQualityLevel(3);  // per-pixel lamps
  // Its own colour, untouched by the white sun and the green lamp in front of it.
  Rgb glow = Draw(2).Centre();
  EXPECT_NEAR(glow.r, 128, 6) << glow;
  EXPECT_NEAR(glow.g, 26, 6) << glow;
  EXPECT_NEAR(glow.b, 26, 6) << glow;
  // Edited in place again and again it gets a look of its own; made an ordinary surface, it
  // takes the lights: the sun brightens its red, the lamp adds green.
  std::shared_ptr<Material> paint = world->Find("Box")->GetComponent<MeshRenderer>()->sharedMaterial();
  ASSERT_TRUE(paint);
  for (int i = 0; i < 4; ++i) {
    paint->SetColor(Color{0.5f, 0.1f, 0.1f + 0.01f * static_cast<float>(i % 2), 1});
    Draw();
  }
  paint->SetShader("standard");
  Rgb lit = Draw(2).Centre();
  EXPECT_GT(lit.r, glow.r + 80) << lit << " against " << glow;
  EXPECT_GT(lit.g, glow.g + 30) << lit << " against " << glow;
  // And back: the lights leave it again.
  paint->SetShader("unlit");
  Rgb again = Draw(2).Centre();
  EXPECT_NEAR(again.r, glow.r, 6) << again;
  EXPECT_NEAR(again.g, glow.g, 6) << again;
}

}  // namespace
}  // namespace kerb::test
