// The on-screen steering wheel: pointer angles, the dead zone, the stops and the return.
#include <gtest/gtest.h>

#include "engine/core/Core.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIImage.h"
#include "game/vehicle/SteeringWheel.h"

namespace kerb::test {
namespace {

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
  EXPECT_NEAR(w.sw->GetClampedValue(), 0.45f, 1e-4f);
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
  w.sw->DragEvent(far);
  EXPECT_NEAR(w.sw->GetAngle(), 0, 1e-3f);
}

TEST(SteeringWheelTest, StopsAtTheMaximumAndReturnsInOneSecond) {
  Wheel w;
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
  for (int i = 0; i < 59; ++i) w.world.Step(1.0f / 60.0f);
  EXPECT_GT(w.sw->GetAngle(), 0);
  w.world.Step(1.0f / 60.0f);
  w.world.Step(1.0f / 60.0f);
  EXPECT_FLOAT_EQ(w.sw->GetAngle(), 0);
  EXPECT_NEAR(w.image->transform().localEulerAngles().z, 0, 1e-3f);
}

TEST(SteeringWheelTest, PictureTurnsClockwiseForPositiveAngles) {
  Wheel w;
  w.sw->wheelBeingHeld = true;
  w.sw->wheelAngle = 30;
  w.world.Step(1.0f / 60.0f);
  EXPECT_NEAR(w.image->transform().localEulerAngles().z, 330, 1e-3f);
}

TEST(SteeringWheelTest, StartRegistersHandlersAndFindsTheCentre) {
  Wheel w;
  EXPECT_NE(w.image->gameObject().GetComponent<EventTrigger>(), nullptr);
  EXPECT_TRUE(w.sw->rectT);
}

}  // namespace
}  // namespace kerb::test
