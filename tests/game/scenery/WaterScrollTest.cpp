// Scrolling water: both texture offsets follow game time times their speeds, stop while the game
// is paused, and leave the shared material alone.
#include "SceneryFixture.h"
#include "game/scenery/WaterScroll.h"

namespace kerb::test {
namespace {

class WaterScrollTest : public SceneryFixture {};

TEST_F(WaterScrollTest, OffsetsFollowGameTimeAndStopWhilePaused) {
  auto water = std::make_shared<Material>("Water");
  GameObject* sea = Drawn("Sea", {0, 0, 10}, water);
  auto* scroll = sea->AddComponent<WaterScroll>();
  scroll->scrollSpeed1 = -0.07f;
  scroll->scrollSpeed2 = 0.03f;
  Frames(1);
  struct Step {
    double seconds;  // to run before checking
    float timeScale;
  };
  const Step steps[] = {{2, 1}, {1, 0}, {1.5, 0.5f}};
  for (const Step& s : steps) {
    W().time().SetTimeScale(s.timeScale);
    Seconds(s.seconds);
    // Offsets are set from the game time at the start of the last frame.
    float t = static_cast<float>(W().time().time());
    auto m = sea->GetComponent<MeshRenderer>()->material();
    EXPECT_NEAR(m->GetTextureOffset("_MainTex").x, t * -0.07f, 1e-5f) << "after " << s.seconds;
    EXPECT_NEAR(m->GetTextureOffset("_SpecTex").x, t * 0.03f, 1e-5f);
    EXPECT_FLOAT_EQ(m->GetTextureOffset("_MainTex").y, 0);
  }
  // The paused second added nothing: 2 s, then 0.75 s at half speed (plus the first frame).
  EXPECT_NEAR(W().time().time(), 2.75 + kFrame, 1e-6);
  EXPECT_FLOAT_EQ(water->GetTextureOffset("_MainTex").x, 0);
}

TEST_F(WaterScrollTest, PausedTheOffsetDoesNotMove) {
  GameObject* sea = Drawn("Sea", {0, 0, 10}, std::make_shared<Material>("Water"));
  sea->AddComponent<WaterScroll>();
  Seconds(1);
  auto m = sea->GetComponent<MeshRenderer>()->material();
  float before = m->GetTextureOffset("_MainTex").x;
  EXPECT_LT(before, 0);
  W().time().SetTimeScale(0);
  Seconds(2);
  EXPECT_FLOAT_EQ(m->GetTextureOffset("_MainTex").x, before);
}

TEST_F(WaterScrollTest, ScrollsTheRendererItIsGivenWithItsOwnPropertyNames) {
  GameObject* control = W().CreateObject("Control");
  GameObject* sea = Drawn("Sea", {0, 0, 10});
  auto* scroll = control->AddComponent<WaterScroll>();
  scroll->rend = sea->GetComponent<MeshRenderer>();
  scroll->name1 = "_Waves";
  scroll->name2 = "_Foam";
  scroll->scrollSpeed1 = 1;
  scroll->scrollSpeed2 = 2;
  Seconds(1);
  auto m = sea->GetComponent<MeshRenderer>()->material();
  float t = static_cast<float>(W().time().time());
  EXPECT_NEAR(m->GetTextureOffset("_Waves").x, t, 1e-5f);
  EXPECT_NEAR(m->GetTextureOffset("_Foam").x, 2 * t, 1e-5f);
}

}  // namespace
}  // namespace kerb::test
