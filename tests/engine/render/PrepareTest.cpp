// A load's last frame (Renderer::Prepare) makes what the level may show later: the drawn
// materials of its templates, which a plain frame leaves to the frame that first places one.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/Template.h"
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

}  // namespace
}  // namespace kerb::test
