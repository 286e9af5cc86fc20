// Light shafts: opacity against the camera's distance (unclamped), each shaft on its own copy of
// a shared material, and no step while unseen or without a camera.
#include "SceneryFixture.h"
#include "game/scenery/ShaftVolume.h"

namespace kerb::test {
namespace {

// Places shafts straight ahead of a camera and reads the tint's alpha from each shaft's own
// material after stepping frames. The shafts are handed one shared material, which lets the tests
// tell a change to a shaft's copy from a change to the original. The last test turns the camera
// away to show that the opacity is then left alone.
class ShaftVolumeTest : public SceneryFixture {
 protected:
  // Built anew for each test, as the framework makes a fresh fixture object every time. Its alpha
  // of 0.5 differs from the computed opacities expected below, so an untouched material cannot
  // pass for a computed one.
  std::shared_ptr<Material> shared = [] {
    auto m = std::make_shared<Material>("Shaft", "transparent");
    m->SetColor(Material::kTintColor, {1.0f, 0.9f, 0.6f, 0.5f});
    return m;
  }();
  ShaftVolume* Shaft(Vec3 position) { return Drawn("Shaft", position, shared)->AddComponent<ShaftVolume>(); }
};

TEST_F(ShaftVolumeTest, OpacityIsTheDistanceOverTheMultiplier) {
  struct Case {
    float distance;
    float multiplier;
    float alpha;
  };
  const Case cases[] = {{25, 100, 0.25f}, {150, 100, 1.5f}, {100, 100, 1.0f}, {10, 40, 0.25f}};
  MainCamera();
  for (const Case& c : cases) {
    ShaftVolume* s = Shaft({0, 0, c.distance});
    s->multiplier = c.multiplier;
    Frames(2);
    EXPECT_TRUE(s->canCompute);
    if (!s->canCompute) continue;
    EXPECT_NEAR(s->distance, c.distance, 1e-3f);
    Color tint = s->mat->GetColor(Material::kTintColor);
    EXPECT_NEAR(tint.a, c.alpha, 1e-5f) << c.distance << " / " << c.multiplier;
    EXPECT_FLOAT_EQ(tint.r, 1.0f);
    EXPECT_FLOAT_EQ(tint.g, 0.9f);
    EXPECT_FLOAT_EQ(tint.b, 0.6f);
    W().Destroy(&s->gameObject());
    Frames(1);
  }
}

TEST_F(ShaftVolumeTest, ShaftsSharingAMaterialFadeEachByItsOwnDistance) {
  MainCamera();
  ShaftVolume* nearShaft = Shaft({0, 0, 20});
  ShaftVolume* farShaft = Shaft({0, 0, 80});
  Frames(2);
  EXPECT_NEAR(nearShaft->mat->GetColor(Material::kTintColor).a, 0.2f, 1e-5f);
  EXPECT_NEAR(farShaft->mat->GetColor(Material::kTintColor).a, 0.8f, 1e-5f);
  EXPECT_FLOAT_EQ(shared->GetColor(Material::kTintColor).a, 0.5f);
}

TEST_F(ShaftVolumeTest, UnseenOrWithoutCameraTheOpacityStays) {
  ShaftVolume* s = Shaft({0, 0, 20});
  Frames(3);  // no camera yet
  EXPECT_FLOAT_EQ(s->mat->GetColor(Material::kTintColor).a, 0.5f);
  GameObject* cam = MainCamera();
  Frames(2);
  ASSERT_NEAR(s->mat->GetColor(Material::kTintColor).a, 0.2f, 1e-5f);
  cam->transform().SetEulerAngles({0, 180, 0});  // looks away, then steps back
  // This frame lets the shaft become unseen before the camera moves; moved at once, the shaft
  // could still take a step at the new distance.
  Frames(1);
  cam->transform().SetPosition({0, 0, -40});
  Frames(2);
  EXPECT_FALSE(s->canCompute);
  // The camera is now 60 away, so a further step would have given 0.6 instead of 0.2.
  EXPECT_NEAR(s->mat->GetColor(Material::kTintColor).a, 0.2f, 1e-5f);
}

}  // namespace
}  // namespace kerb::test
