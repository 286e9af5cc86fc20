// The on-screen steering wheel: pointer angles, the dead zone, the stops and the return.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"
#include "game/vehicle/SteeringWheel.h"

namespace kerb::test {
namespace {

// Checks a steering wheel widget that turns pointer positions into an angle, clockwise positive,
// with a stop at 200 degrees and a run back to 0 after release. Some tests call the press, drag
// and release handlers directly on a wheel with a fixed centre. The last two queue events in an
// input source and let the world's frames carry them through a canvas to the same handlers. A
// press comes before the drags, because it records the angle from which the first drag is
// measured.
struct Wheel {
  World world;
  SteeringWheel* sw = nullptr;
  UIImage* image = nullptr;
  Wheel() {
    GameObject* canvas = world.CreateObject("Canvas");
    RectTransform::Of(*canvas).SetFixedRect({1280, 720});
    GameObject* pic = world.CreateObject("WheelPicture", canvas);
    image = pic->AddComponent<UIImage>();
    GameObject* holder = world.CreateObject("Wheel");
    sw = holder->AddComponent<SteeringWheel>();
    sw->UI_Element = image;
    // The first frame works out centerPoint from the picture, so the fixed centre has to be set
    // after it.
    world.Step(1.0f / 60.0f);
    sw->centerPoint = {200, 200};  // a known centre for the angle arithmetic
  }
  static PointerEventData At(Vec2 p) {
    PointerEventData e;
    e.position = p;
    return e;
  }
};

TEST(SteeringWheelTest, DragAroundTheCentreTurnsTheWheel) {
  Wheel w;
  auto e = Wheel::At({200, 300});  // straight up
  w.sw->PressEvent(e);
  EXPECT_TRUE(w.sw->wheelBeingHeld);
  EXPECT_NEAR(w.sw->wheelPrevAngle, 0, 1e-3f);
  auto right = Wheel::At({300, 200});  // a quarter turn clockwise
  w.sw->DragEvent(right);
  EXPECT_NEAR(w.sw->GetAngle(), 90, 1e-3f);
  // The value is the angle as a share of the 200 degree stop: 90 / 200 = 0.45.
  EXPECT_NEAR(w.sw->GetClampedValue(), 0.45f, 1e-4f);
  // The offset (1, -100) lies about 179.4 degrees round, just on the right-hand side, hence the
  // tolerance of one degree.
  auto down = Wheel::At({201, 100});
  w.sw->DragEvent(down);
  EXPECT_NEAR(w.sw->GetAngle(), 180, 1.0f);
}

TEST(SteeringWheelTest, LeftSideTurnsAntiClockwise) {
  Wheel w;
  auto up = Wheel::At({200, 300});
  w.sw->PressEvent(up);
  auto left = Wheel::At({100, 200});
  w.sw->DragEvent(left);
  EXPECT_NEAR(w.sw->GetAngle(), -90, 1e-3f);
}

TEST(SteeringWheelTest, DeadZoneUpdatesOnlyThePreviousAngle) {
  Wheel w;
  auto up = Wheel::At({200, 300});
  w.sw->PressEvent(up);
  auto near = Wheel::At({215, 200});  // 15 px from the centre, at 90 degrees
  w.sw->DragEvent(near);
  EXPECT_FLOAT_EQ(w.sw->GetAngle(), 0);
  EXPECT_NEAR(w.sw->wheelPrevAngle, 90, 1e-3f);
  auto far = Wheel::At({300, 200});  // also 90 degrees: no change of angle, no turn
  // Had the drag in the dead zone left the previous angle at 0, this one would make the wheel jump
  // by 90 degrees.
  w.sw->DragEvent(far);
  EXPECT_NEAR(w.sw->GetAngle(), 0, 1e-3f);
}

TEST(SteeringWheelTest, StopsAtTheMaximumAndReturnsInOneSecond) {
  Wheel w;
  // The quarter turn below would take this to 280, so the result shows the stop at 200.
  w.sw->wheelAngle = 190;
  auto up = Wheel::At({200, 300});
  w.sw->PressEvent(up);
  auto right = Wheel::At({300, 200});
  w.sw->DragEvent(right);
  EXPECT_FLOAT_EQ(w.sw->GetAngle(), 200);
  EXPECT_FLOAT_EQ(w.sw->GetClampedValue(), 1);
  w.world.Step(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(w.sw->GetAngle(), 200);  // held: no return
  auto release = Wheel::At({300, 200});
  w.sw->ReleaseEvent(release);
  EXPECT_FALSE(w.sw->wheelBeingHeld);
  // The return runs at 200 degrees a second, about 3.33 a frame, so 59 frames leave about 3.33
  // degrees to go.
  for (int i = 0; i < 59; ++i) w.world.Step(1.0f / 60.0f);
  EXPECT_GT(w.sw->GetAngle(), 0);
  // The 60th frame covers the rest, and one more absorbs any rounding left in the sum of the
  // steps.
  w.world.Step(1.0f / 60.0f);
  w.world.Step(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(w.sw->GetAngle(), 0);
  EXPECT_NEAR(w.image->transform().localEulerAngles().z, 0, 1e-3f);
}

TEST(SteeringWheelTest, PictureTurnsClockwiseForPositiveAngles) {
  Wheel w;
  // Held, so the frame does not start the return and turn the 30 degrees into about 26.7.
  w.sw->wheelBeingHeld = true;
  w.sw->wheelAngle = 30;
  w.world.Step(1.0f / 60.0f);
  // A positive z rotation is anticlockwise, so 30 degrees clockwise is -30, read back as 330.
  EXPECT_NEAR(w.image->transform().localEulerAngles().z, 330, 1e-3f);
}

TEST(SteeringWheelTest, StartRegistersHandlersAndFindsTheCentre) {
  Wheel w;
  EXPECT_NE(w.image->gameObject().GetComponent<EventTrigger>(), nullptr);
  EXPECT_TRUE(w.sw->rectT);
}

// Pointer events handed to the world one frame's worth per step, as a finger makes them.
class Finger : public InputSource {
 public:
  std::deque<PointerEvent> frames;
  // At most one event leaves the queue per poll, oldest first; an empty queue leaves the state
  // untouched.
  void Poll(World&, InputState& state) override {
    if (frames.empty()) return;
    state.AddPointerEvent(frames.front());
    frames.pop_front();
  }
  void Add(PointerEventType t, Vec2 p) { frames.push_back({t, p, 0}); }
};

TEST(SteeringWheelTest, AFingerOnTheScreenTurnsTheWheelThroughItsHandlers) {
  World world;
  Finger finger;
  world.SetInputSource(&finger);
  GameObject* canvas = world.CreateObject("Canvas");
  canvas->AddComponent<Canvas>();
  GameObject* pic = world.CreateObject("WheelPicture", canvas);
  RectTransform::Of(*pic).anchoredPosition = {-340, -60};
  RectTransform::Of(*pic).sizeDelta = {240, 240};
  auto* image = pic->AddComponent<UIImage>();
  auto* sw = world.CreateObject("Wheel")->AddComponent<SteeringWheel>();
  sw->UI_Element = image;
  world.Step(1.0f / 60.0f);
  // A 1280 by 720 screen: the picture's middle is 340 left of and 60 below the screen's.
  EXPECT_NEAR(sw->centerPoint.x, 300, 1e-3f);
  EXPECT_NEAR(sw->centerPoint.y, 300, 1e-3f);

  finger.Add(PointerEventType::Press, {300, 400});  // top of the wheel
  // 70.71 is 100 times the sine of 45 degrees, which keeps the finger 100 px from the centre.
  finger.Add(PointerEventType::Drag, {370.71f, 370.71f});  // 45 degrees round
  finger.Add(PointerEventType::Drag, {400, 300});  // 90 degrees round
  // One frame for each queued event.
  for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);
  EXPECT_TRUE(sw->wheelBeingHeld);
  EXPECT_NEAR(sw->GetAngle(), 90, 0.01f);
  EXPECT_NEAR(image->transform().localEulerAngles().z, 270, 0.01f);
  finger.Add(PointerEventType::Release, {400, 300});
  world.Step(1.0f / 60.0f);
  EXPECT_FALSE(sw->wheelBeingHeld);
  // Half a second covers 100 degrees, more than the 90 to undo.
  for (int i = 0; i < 30; ++i) world.Step(1.0f / 60.0f);  // 200 degrees a second
  EXPECT_FLOAT_EQ(sw->GetAngle(), 0);
}

// After the window changes size (a drag of its border, full screen) the wheel's picture sits
// elsewhere on the screen; a quarter turn round it must still read a quarter turn.
TEST(SteeringWheelTest, TheCentreFollowsTheWidgetWhenTheScreenIsResized) {
  struct Case {
    const char* name;
    int width, height;
    CanvasScaleMode mode;
    Vec2 centre;  // where the picture's middle lands
  };
  // At constant pixel size the offset stays 340 by 60 px, so the centre lands at (110, 193). When
  // scaled, 1920 / 1280 = 1.5 also stretches the offset, giving (450, 450).
  const std::vector<Case> cases = {
      {"Smaller", 900, 506, CanvasScaleMode::ConstantPixelSize, {450 - 340, 253 - 60}},
      {"FullScreenScaled", 1920, 1080, CanvasScaleMode::ScaleWithScreenSize, {960 - 340 * 1.5f, 540 - 60 * 1.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    Finger finger;
    world.SetInputSource(&finger);
    GameObject* canvasObj = world.CreateObject("Canvas");
    auto* canvas = canvasObj->AddComponent<Canvas>();
    canvas->scaleMode = c.mode;
    // Equal to the starting screen size, so the scaled canvas begins at a factor of 1 and both
    // modes start from the same centre.
    canvas->referenceResolution = {1280, 720};
    GameObject* pic = world.CreateObject("WheelPicture", canvasObj);
    RectTransform::Of(*pic).anchoredPosition = {-340, -60};
    RectTransform::Of(*pic).sizeDelta = {240, 240};
    auto* image = pic->AddComponent<UIImage>();
    auto* sw = world.CreateObject("Wheel")->AddComponent<SteeringWheel>();
    sw->UI_Element = image;
    world.Step(1.0f / 60.0f);
    EXPECT_NEAR(sw->centerPoint.x, 300, 1e-3f);
    world.Module<GraphicsWorld>().screen().ReportSize(c.width, c.height);
    // The new size reaches centerPoint during this frame, before the finger goes down.
    world.Step(1.0f / 60.0f);
    EXPECT_NEAR(sw->centerPoint.x, c.centre.x, 0.01f);
    EXPECT_NEAR(sw->centerPoint.y, c.centre.y, 0.01f);
    // The gesture is laid round the new centre, so a stale one would show. In the full-screen
    // case, measuring from (300, 300) would read the press at about 31 degrees and the last drag
    // at about 59, a turn of 28 instead of 90.
    Vec2 o = c.centre;
    finger.Add(PointerEventType::Press, o + Vec2{0, 100});
    finger.Add(PointerEventType::Drag, o + Vec2{70.71f, 70.71f});
    finger.Add(PointerEventType::Drag, o + Vec2{100, 0});
    for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);
    EXPECT_TRUE(sw->wheelBeingHeld);
    EXPECT_NEAR(sw->GetAngle(), 90, 0.05f);
  }
}

}  // namespace
}  // namespace kerb::test
