// Highlights: a material with gloss shows the sun's highlight where it mirrors towards the camera,
// a matt one of the same colour does not (the two are drawn side by side in one frame).
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using GlossTest = WindowTest;

std::string Plate(const std::string& name, float x, const std::string& floats) {
  return R"({"name": ")" + name + R"(", "position": [)" + std::to_string(x) +
         R"(, 0, 0], "scale": [1.2, 0.1, 1.2], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
       {"type": "MeshRenderer", "fields": {"materials": [{"name": ")" + name +
         R"(", "shader": "standard", "color": [0.2, 0.2, 0.2], "floats": )" + floats + "}]}}]}";
}

TEST_F(GlossTest, OnlyGlossyMaterialsShowTheSunsHighlight) {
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

}  // namespace
}  // namespace kerb::test
