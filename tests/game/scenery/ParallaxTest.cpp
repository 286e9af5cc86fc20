// Drifting backdrops: the interface image's texture offset is start + game time x speed, frozen
// while paused.
#include "SceneryFixture.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UIImage.h"
#include "game/scenery/Parallax.h"

namespace kerb::test {
namespace {

// Checks the texture offset worked out from the world's game clock, both in the component's own
// field and in the material of the image. Stepping frames advances the clock, and a time scale of
// zero must hold the offset still.
class ParallaxTest : public SceneryFixture {};

TEST_F(ParallaxTest, OffsetIsStartPlusGameTimeTimesSpeed) {
  GameObject* canvas = W().CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* back = W().CreateObject("Backdrop", canvas);
  auto* image = back->AddComponent<UIImage>();
  auto* p = back->AddComponent<Parallax>();
  p->speed = 0.25f;
  p->start = 0.5f;
  Seconds(2);
  // The expected value follows the clock itself: at t = 2 it is 0.5 + 2 x 0.25 = 1.0.
  float t = static_cast<float>(W().time().time());
  EXPECT_NEAR(p->offset.x, 0.5f + t * 0.25f, 1e-5f);
  EXPECT_FLOAT_EQ(p->offset.y, 0);
  EXPECT_NEAR(image->material()->mainTextureOffset().x, p->offset.x, 1e-6f);
  W().time().SetTimeScale(0);
  float paused = p->offset.x;
  Seconds(1);
  EXPECT_FLOAT_EQ(p->offset.x, paused);
}

TEST_F(ParallaxTest, WithoutAnImageItSaysSoAndGoesOn) {
  auto* p = W().CreateObject("Backdrop")->AddComponent<Parallax>();
  Seconds(0.5);
  EXPECT_TRUE(Log::Contains("Parallax 'Backdrop': no UIImage on the object"));
  // A missing image is logged, but the offset goes on growing.
  EXPECT_GT(p->offset.x, 0);
}

}  // namespace
}  // namespace kerb::test
