// Every scenery component reads each of its settings by name from a scene file, and a value of
// the wrong kind is refused with the component and field named.
#include "SceneryFixture.h"

#include "engine/base/Json.h"
#include "game/scenery/FlareLookAt.h"
#include "game/scenery/Parallax.h"
#include "game/scenery/ShaftVolume.h"
#include "game/scenery/SimpleFlare.h"
#include "game/scenery/SmokeSensorAnim.h"
#include "game/scenery/TimedObjectDetroyer.h"
#include "game/scenery/WaterScroll.h"

namespace kerb::test {
namespace {

// Feeds scene text to the world's loader and checks both outcomes. One test loads an object
// carrying the scenery components and reads settings back from them; the other loads small scenes
// with one bad value each and searches the error text. No frame is stepped, so the values read are
// those the load left behind.
class SceneryFieldsTest : public SceneryFixture {};

TEST_F(SceneryFieldsTest, EverySettingLoadsByName) {
  Result<void> r = W().LoadSceneJson("Fields", R"({"objects": [
    {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Lamp", "components": [
      {"type": "MeshFilter", "fields": {"mesh": "Quad"}}, {"type": "MeshRenderer"},
      {"type": "SimpleFlare", "fields": {"flareType": 1, "multiplier": 2.5, "FadeDist": 40, "cam": "Eye", "target": "Lamp"}},
      {"type": "FlareLookAt", "fields": {"cam": "Eye", "updateInterval": 0.5, "Raycast": false, "renderM": "Lamp"}},
      {"type": "ShaftVolume", "fields": {"target": "Eye", "mat": {"name": "Beam", "shader": "transparent"}, "mainColor": [1, 0.5, 0.25, 1], "multiplier": 30}},
      {"type": "WaterScroll", "fields": {"scrollSpeed1": 0.1, "scrollSpeed2": -0.2, "rend": "Lamp", "name1": "_A", "name2": "_B"}},
      {"type": "Parallax", "fields": {"speed": 0.125, "start": 0.25, "offset": [0.5, 0]}},
      {"type": "SmokeSensorAnim", "fields": {"Diode": "Lamp", "EmissionIntensity": 2, "FlashingInterval": 0.25}},
      {"type": "TimedObjectDetroyer", "fields": {"destroyTime": 12}}]}]})");
  // A failed load must end the test here, since the lines below use the found objects and
  // components without a null check.
  ASSERT_TRUE(r.ok()) << r.error();
  GameObject* lamp = W().Find("Lamp");
  GameObject* eye = W().Find("Eye");
  auto* flare = lamp->GetComponent<SimpleFlare>();
  // The scene gives this enum as the number 1; SimpleFlareTest.cpp gives the same value by its
  // name, "Positive".
  EXPECT_EQ(flare->flareType, FlareType::Positive);
  EXPECT_FLOAT_EQ(flare->multiplier, 2.5f);
  EXPECT_FLOAT_EQ(flare->FadeDist, 40);
  // The scene holds only the name "Eye", which the loader must resolve to the object itself. The
  // target below names the very object that carries the flare.
  EXPECT_EQ(flare->cam.get(), eye);
  EXPECT_EQ(flare->target.get(), lamp);
  auto* look = lamp->GetComponent<FlareLookAt>();
  EXPECT_FLOAT_EQ(look->updateInterval, 0.5f);
  EXPECT_FALSE(look->Raycast);
  // Here too the scene gives an object's name, but the field holds a renderer, so the reference
  // must lead to that object's MeshRenderer.
  EXPECT_EQ(look->renderM.get(), lamp->GetComponent<MeshRenderer>());
  auto* shaft = lamp->GetComponent<ShaftVolume>();
  // This material is written out inside the field instead of being named. The test stops if none
  // was made, because the next line dereferences it.
  ASSERT_NE(shaft->mat, nullptr);
  EXPECT_EQ(shaft->mat->name(), "Beam");
  EXPECT_FLOAT_EQ(shaft->mainColor.g, 0.5f);
  EXPECT_FLOAT_EQ(shaft->multiplier, 30);
  auto* water = lamp->GetComponent<WaterScroll>();
  EXPECT_FLOAT_EQ(water->scrollSpeed2, -0.2f);
  EXPECT_EQ(water->name1, "_A");
  EXPECT_EQ(water->name2, "_B");
  auto* parallax = lamp->GetComponent<Parallax>();
  EXPECT_FLOAT_EQ(parallax->speed, 0.125f);
  EXPECT_FLOAT_EQ(parallax->start, 0.25f);
  auto* diode = lamp->GetComponent<SmokeSensorAnim>();
  EXPECT_FLOAT_EQ(diode->EmissionIntensity, 2);
  EXPECT_FLOAT_EQ(diode->FlashingInterval, 0.25f);
  EXPECT_FLOAT_EQ(lamp->GetComponent<TimedObjectDetroyer>()->destroyTime, 12);
}

TEST_F(SceneryFieldsTest, AWrongKindOfValueIsRefusedWithItsPlace) {
  struct Case {
    const char* component;
    const char* fields;
    const char* field;
  };
  // The flare type is the odd one out: text is a valid kind for it, but "Sideways" is no name of
  // the enum. The list [3] must not pass for the number 3.
  const Case cases[] = {
      {"SimpleFlare", R"({"flareType": "Sideways"})", "flareType"},
      {"FlareLookAt", R"({"Raycast": "yes"})", "Raycast"},
      {"WaterScroll", R"({"scrollSpeed1": "fast"})", "scrollSpeed1"},
      {"TimedObjectDetroyer", R"({"destroyTime": [3]})", "destroyTime"},
  };
  for (const Case& c : cases) {
    // The closing run after the fields ends, in order, the component, the component list, the
    // object, the object list and the scene. The first case thus reads as one object O with a
    // SimpleFlare whose fields are {"flareType": "Sideways"}.
    Result<void> r = W().LoadSceneJson("Bad", std::string(R"({"objects": [{"name": "O", "components": [{"type": ")") +
                                                c.component + R"(", "fields": )" + c.fields + "}]}]}");
    EXPECT_FALSE(r.ok()) << c.component;
    EXPECT_NE(r.error().find(c.component), std::string::npos) << r.error();
    EXPECT_NE(r.error().find(c.field), std::string::npos) << r.error();
  }
}

}  // namespace
}  // namespace kerb::test
