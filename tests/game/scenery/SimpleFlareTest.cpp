// Flares: the x scale against the camera's distance for both kinds, facing the camera only
// while seen, and waiting for a main camera that comes later.
#include "SceneryFixture.h"

#include "engine/base/Json.h"
#include "game/scenery/SimpleFlare.h"

namespace kerb::test {
namespace {

// Checks how a flare's x scale and heading answer to the main camera. Each test places a flare,
// steps a frame or two and reads the transform, often moving the camera in between. Scaling
// depends on the distance and turning on being seen, so the tests check them apart. The expected
// scales build on the x scale the object had at the start, which is why the helper sets it before
// adding the component.
class SimpleFlareTest : public SceneryFixture {
 protected:
  SimpleFlare* Flare(Vec3 position, FlareType type, Vec3 scale = {2, 1, 1}) {
    GameObject* o = Drawn("Flare", position);
    o->transform().SetLocalScale(scale);
    auto* f = o->AddComponent<SimpleFlare>();
    f->flareType = type;
    return f;
  }
};

TEST_F(SimpleFlareTest, XScaleFollowsTheCameraDistance) {
  struct Case {
    FlareType type;
    float distance;
    float scaleX;
  };
  // With the starting x scale 2, the values fit a factor of 3 x distance / 100. Positive
  // multiplies by it (at 50: 2 x 1.5 = 3.0) and Negative adds it (2 + 1.5 = 3.5). At 10 this gives
  // 0.6 and 2.3.
  const Case cases[] = {
      {FlareType::Positive, 50, 3.0f},  {FlareType::Negative, 50, 3.5f},
      {FlareType::Positive, 100, 6.0f}, {FlareType::Negative, 100, 5.0f},
      {FlareType::Positive, 10, 0.6f},  {FlareType::Negative, 10, 2.3f},
  };
  MainCamera();
  for (const Case& c : cases) {
    SimpleFlare* f = Flare({0, 0, c.distance}, c.type);
    // One frame is enough for the scale, which does not wait for the flare to be seen as turning
    // does.
    Frames(1);
    EXPECT_NEAR(f->Dist, c.distance, 1e-3f);
    EXPECT_TRUE(f->canFade);
    Vec3 s = f->transform().localScale();
    EXPECT_NEAR(s.x, c.scaleX, 1e-4f) << EnumName(c.type) << " at " << c.distance;
    EXPECT_FLOAT_EQ(s.y, 1);
    EXPECT_FLOAT_EQ(s.z, 1);
    W().Destroy(&f->gameObject());
    Frames(1);
  }
}

TEST_F(SimpleFlareTest, BeyondFadeDistTheScaleStaysAsLastSet) {
  GameObject* cam = MainCamera();
  SimpleFlare* f = Flare({0, 0, 50}, FlareType::Positive);
  Frames(1);
  ASSERT_NEAR(f->transform().localScale().x, 3.0f, 1e-4f);
  cam->transform().SetPosition({0, 0, -100});  // 150 from the flare
  Frames(1);
  EXPECT_FALSE(f->canFade);
  EXPECT_NEAR(f->transform().localScale().x, 3.0f, 1e-4f);
  cam->transform().SetPosition({0, 0, 20});  // back within reach: 30 away
  Frames(1);
  // Worked out from the starting scale 2 and not from the 3.0 last set: 2 x 3 x 30 / 100 = 1.8.
  EXPECT_NEAR(f->transform().localScale().x, 1.8f, 1e-4f);
}

TEST_F(SimpleFlareTest, ATargetIsResizedAndTurnedInsteadOfItsOwnObject) {
  MainCamera();
  SimpleFlare* f = Flare({0, 0, 50}, FlareType::Negative, {1, 1, 1});
  GameObject* glow = W().CreateObject("Glow", &f->gameObject());
  glow->transform().SetLocalScale({4, 2, 2});
  // Set before the first frame, so the starting scale is taken from the target (4) and not from
  // the flare's own object (1).
  f->target = glow;
  Frames(1);
  EXPECT_NEAR(glow->transform().localScale().x, 4 + 1.5f, 1e-4f);
  EXPECT_FLOAT_EQ(glow->transform().localScale().y, 2);
  EXPECT_FLOAT_EQ(f->transform().localScale().x, 1);
}

TEST_F(SimpleFlareTest, FacesTheCameraOnlyWhileSeen) {
  GameObject* cam = MainCamera({0, 0, 0});
  SimpleFlare* f = Flare({5, 0, 40}, FlareType::Negative);
  Frames(2);  // seen from the first drawing on, turned on the next frame
  ASSERT_TRUE(f->canCompute);
  Vec3 toCamera = (cam->transform().position() - f->transform().position()).Normalized();
  EXPECT_NEAR(Dot(f->transform().forward(), toCamera), 1.0f, 1e-4f);
  // The camera turns away: the flare is no longer seen and keeps its heading wherever it goes.
  cam->transform().SetEulerAngles({0, 180, 0});
  Frames(1);
  ASSERT_FALSE(f->canCompute);
  Quat before = f->transform().rotation();
  // From here the direction to the camera differs by about 34 degrees from the kept heading, so a
  // flare that still turned would fail the check below.
  cam->transform().SetPosition({30, 0, -10});
  Frames(2);
  EXPECT_FALSE(f->canCompute);
  // A quaternion and its negative are the same rotation, hence the absolute value.
  EXPECT_NEAR(std::abs(Dot(before, f->transform().rotation())), 1.0f, 1e-6f);
}

TEST_F(SimpleFlareTest, WithoutAMainCameraTheStepWaitsForOne) {
  SimpleFlare* f = Flare({0, 0, 50}, FlareType::Positive);
  Frames(3);
  EXPECT_FALSE(f->cam);
  // Without a camera there is no distance to use, so the x scale stays at the 2 it was placed
  // with.
  EXPECT_FLOAT_EQ(f->transform().localScale().x, 2);
  MainCamera({0, 0, 0});
  Frames(1);
  EXPECT_TRUE(f->cam);
  EXPECT_NEAR(f->transform().localScale().x, 3.0f, 1e-4f);
}

TEST_F(SimpleFlareTest, SettingsLoadFromASceneFile) {
  auto result = W().LoadSceneJson("Flares", R"({"objects": [
    {"name": "Eye", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Lamp", "position": [0, 0, 50], "scale": [2, 1, 1], "components": [
      {"type": "SimpleFlare", "fields": {"flareType": "Positive", "multiplier": 6, "FadeDist": 60, "cam": "Eye"}}]}]})");
  ASSERT_TRUE(result.ok()) << result.error();
  auto* f = W().Find("Lamp")->GetComponent<SimpleFlare>();
  ASSERT_NE(f, nullptr);
  Frames(1);
  EXPECT_TRUE(f->positive);
  EXPECT_EQ(f->cam.get(), W().Find("Eye"));
  // Multiplier 6 x starting scale 2 x 50 / 100 = 6; the distance of 50 lies within the loaded
  // FadeDist of 60.
  EXPECT_NEAR(f->transform().localScale().x, 6 * 2 * 0.5f, 1e-4f);
}

}  // namespace
}  // namespace kerb::test
