// A load's last frame (Renderer::Prepare) makes what the level may show later: the drawn
// materials of its templates, which a plain frame leaves to the frame that first places one.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Template.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/MeshRenderer.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

using PrepareTest = WindowTest;

const char* kScene = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Red", "position": [0, 0, 4], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
    {"type": "MeshRenderer", "fields": {"materials": [{"name": "RedMat", "shader": "unlit", "color": [1, 0, 0]}]}}]}]})";

// A mark the level places later, in a colour nothing in the scene has.
const char* kMark = R"({"name": "Mark", "children": [{"name": "Patch",
  "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
    {"type": "MeshRenderer", "fields": {"materials": [{"name": "MarkMat", "color": [0.05, 0.3, 0.05]}]}}]}]})";

TEST_F(PrepareTest, TheLoadsLastFrameMakesTheMaterialsOfTheTemplates) {
  Result<ObjectTemplate*> mark = world->templates().AddFromJson("Mark", kMark);
  ASSERT_TRUE(mark.ok()) << mark.error();
  Open(kScene);
  Draw();
  const size_t shown = renderer->cacheSizes().looks;
  Draw();
  EXPECT_EQ(renderer->cacheSizes().looks, shown) << "a plain frame makes nothing new";
  renderer->Prepare();
  EXPECT_EQ(renderer->cacheSizes().looks, shown + 1) << "the template's material";
  // Placing the mark then finds its material made.
  ASSERT_NE(world->Instantiate(*mark.value(), Vec3{0, 0, 6}, Quat::Identity()), nullptr);
  Draw();
  EXPECT_EQ(renderer->cacheSizes().looks, shown + 1);
}

// A vehicle's lights: the lens brightens and dims with the brake and the reversing gear, again
// and again, and a headlight's glow is switched on and off.
const char* kLights = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Sun", "rotation": [50, -30, 0], "components": [{"type": "Light", "fields": {"type": "Directional"}}]},
  {"name": "Back", "position": [-1, 0, 5], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
    {"type": "MeshRenderer", "fields": {"materials": [{"name": "Lens", "color": [0.55, 0.02, 0.02]}]}}]},
  {"name": "Front", "position": [1, 0, 5], "components": [{"type": "MeshFilter", "fields": {"mesh": "Box"}},
    {"type": "MeshRenderer", "fields": {"materials": [{"name": "Glow", "color": [1, 0.97, 0.85]}]}}]}]})";

TEST_F(PrepareTest, SwitchingAVehiclesLightsAfterTheLoadMakesNoShader) {
  Open(kLights);
  renderer->Prepare();
  const size_t made = renderer->cacheSizes().programs;
  ASSERT_GT(made, 0u) << "the load's frame made the scene's shaders";
  MeshRenderer* back = world->Find("Back")->GetComponent<MeshRenderer>();
  MeshRenderer* front = world->Find("Front")->GetComponent<MeshRenderer>();
  ASSERT_TRUE(back && front);
  std::shared_ptr<Material> lens = back->sharedMaterials()[0];
  std::shared_ptr<Material> glow = front->sharedMaterials()[0];
  // Past the few changes a material shares its look for: it then gets an OGRE material of its own.
  for (int press = 0; press < 8; ++press) {
    const bool on = press % 2 == 0;
    lens->SetFloat(Material::kIntensity, on ? 0.4343f : 0.1f);
    lens->SetColor(Material::kEmissionColor, on ? Color{0.6f, 0, 0, 1} : Color{0.1f, 0, 0, 1});
    glow->SetColor(Material::kEmissionColor, on ? Color{1, 0.95f, 0.8f, 1} : Color{0, 0, 0, 1});
    glow->SetFloat(Material::kEmissionIntensity, on ? 0.6f : 1.0f);
    Draw();
    EXPECT_EQ(renderer->cacheSizes().programs, made) << "press " << press;
  }
}

}  // namespace
}  // namespace kerb::test
