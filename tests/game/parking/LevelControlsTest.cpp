// The driver controls as every level scene ships them: the gear button shows the drive and
// reverse pictures and its pressed state when the player's finger works it, and the tilt
// scheme puts its calibration button (and the guidance arrow's) on the screen.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/Texture.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/UIImage.h"
#include "game/vehicle/CarInput.h"
#include "game/vehicle/GearPictures.h"

namespace kerb {
namespace {

// A finger and the tilt sensor: pointer events handed over one frame's worth per step.
class Hand : public InputSource {
 public:
  std::deque<std::vector<PointerEvent>> frames;
  Vec3 tilt{0, 0, -1};
  void Poll(World&, InputState& state) override {
    state.SetAcceleration(tilt);
    if (frames.empty()) return;
    for (const PointerEvent& e : frames.front()) state.AddPointerEvent(e);
    frames.pop_front();
  }
};

struct Level {
  World world;
  Hand hand;
  CarInput* input = nullptr;
  Level(const char* scene, int controll) {
    Log::Clear();
    world.SetInputSource(&hand);
    world.store().SetInt("Controll", controll);
    Result<void> r = world.LoadScene(scene);
    EXPECT_TRUE(r.ok()) << r.error();
    // The level reloads itself once on entry; the controls are those of the second load.
    Frames(90);
    input = world.FindComponent<CarInput>();
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(1.0f / 60.0f);
  }
  GameObject* Find(const std::string& path) { return world.Find(path); }
  // The middle of a widget on the screen.
  static Vec2 Middle(GameObject& widget) {
    auto corners = RectTransform::Of(widget).GetWorldCorners();
    return (RectTransformUtility::WorldToScreenPoint(nullptr, corners[0]) +
            RectTransformUtility::WorldToScreenPoint(nullptr, corners[2])) *
           0.5f;
  }
  void Press(GameObject& widget) { hand.frames.push_back({{PointerEventType::Press, Middle(widget), 0}}); }
  void Release(GameObject& widget) { hand.frames.push_back({{PointerEventType::Release, Middle(widget), 0}}); }
  void Tap(GameObject& widget) {
    Press(widget);
    Release(widget);
    Frames(3);
  }
};

const char* const kLevels[] = {"MainLevel", "BusLevel", "TruckLevel"};

class LevelControlsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LevelControlsTest, TheGearButtonShowsTheGearAndItsPressedState) {
  Level l(GetParam(), 0);
  ASSERT_TRUE(l.input);
  ASSERT_TRUE(l.input->started);
  GameObject* button = l.Find("Canvas/Controls/ReverseButton");
  ASSERT_TRUE(button);
  auto* image = button->GetComponent<UIImage>();
  auto* pushButton = button->GetComponent<Button>();
  ASSERT_TRUE(image && pushButton);
  ASSERT_EQ(l.input->ReverseTarget.get(), image);
  // Both pictures are drawn by the game, in the colour of their gear.
  for (const Sprite* s : {&l.input->ReverseSprite_D, &l.input->ReverseSprite_R}) {
    ASSERT_TRUE(s->texture);
    EXPECT_EQ(s->texture->width(), GearPictures::kWidth);
    EXPECT_FALSE(s->texture->empty()) << s->name;
  }
  EXPECT_EQ(l.input->ReverseSprite_D.name, GearPictures::kDrive);
  EXPECT_EQ(l.input->ReverseSprite_R.name, GearPictures::kReverse);
  EXPECT_NE(l.input->ReverseSprite_D.texture->pixels(), l.input->ReverseSprite_R.texture->pixels());
  // The level starts in drive, and the button says so.
  EXPECT_FALSE(l.input->ReverseGear);
  EXPECT_EQ(image->sprite, l.input->ReverseSprite_D);

  // Held down: the pressed tint; let go: the gear changes and the picture with it.
  l.Press(*button);
  l.Frames(2);
  EXPECT_TRUE(pushButton->isPressed());
  EXPECT_EQ(pushButton->tint(), pushButton->pressedColor);
  EXPECT_FALSE(l.input->ReverseGear);
  l.Release(*button);
  l.Frames(2);
  EXPECT_FALSE(pushButton->isPressed());
  EXPECT_EQ(pushButton->tint(), pushButton->normalColor);
  EXPECT_TRUE(l.input->ReverseGear);
  EXPECT_EQ(image->sprite, l.input->ReverseSprite_R);
  l.Tap(*button);
  EXPECT_FALSE(l.input->ReverseGear);
  EXPECT_EQ(image->sprite, l.input->ReverseSprite_D);
}

TEST_P(LevelControlsTest, TheTiltSchemeShowsCalibrationAndArrowButtons) {
  struct Case {
    int controll;
    bool tiltPanel;
  };
  for (const Case& c : {Case{2, true}, Case{0, false}, Case{1, false}}) {
    SCOPED_TRACE(c.controll);
    Level l(GetParam(), c.controll);
    ASSERT_TRUE(l.input && l.input->started);
    GameObject* panel = l.input->tiltControll.get();
    ASSERT_TRUE(panel);
    Transform* calibrateAt = panel->transform().Find("CalibrateButton");
    ASSERT_TRUE(calibrateAt);
    GameObject* calibrate = &calibrateAt->gameObject();
    GameObject* arrow = l.Find("Canvas/HelperButton");
    ASSERT_TRUE(arrow);
    EXPECT_EQ(calibrate->activeInHierarchy(), c.tiltPanel);
    EXPECT_TRUE(arrow->activeInHierarchy());
    if (!c.tiltPanel) continue;
    // Held at a slant and calibrated: that slant is straight ahead.
    l.hand.tilt = {0.3f, 0, -1};
    l.Frames(60);
    EXPECT_GT(l.input->SteerInput, 0.9f);
    l.Tap(*calibrate);
    EXPECT_EQ(l.input->zeroAc, (Vec3{0.3f, 0, -1}));
    l.Frames(30);
    EXPECT_NEAR(l.input->SteerInput, 0, 1e-3f);
    // The guidance arrow comes and goes with its button.
    GameObject* helper = l.input->helperArrow.get();
    ASSERT_TRUE(helper);
    bool shown = helper->activeSelf();
    l.Tap(*arrow);
    EXPECT_NE(helper->activeSelf(), shown);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelControlsTest, ::testing::ValuesIn(kLevels),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace kerb
