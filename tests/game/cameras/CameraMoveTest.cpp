// The orbit camera: one-finger turning, the elevation limits, wheel and pinch zoom within the
// distance limits, the two-finger pointer turn, freezing while touch control is off, and the
// angle wrap.
#include "CameraTestScene.h"

#include "engine/base/Json.h"
#include "game/cameras/CameraMove.h"
#include "game/cameras/DragCamera.h"

namespace kerb::test {
namespace {

// Drives a CameraMove component with scripted touches and pointer axes, one frame at a time, and
// checks its angles, distance and pose. The fixture puts a vehicle and a camera into an empty
// scene and runs frames until the camera has found the vehicle; the tests then fill `input` and
// step the world. Polling empties the touch and axis lists, so input must be set before the step
// and lasts for one frame. The camera's angles and distance do carry over from frame to frame,
// which is why the table tests reset them per case. The last tests use worlds of their own for
// DragCamera, which finds the camera by the tag "Camera4" and sets its `canDrag`.
class CameraMoveTest : public ::testing::Test {
 protected:
  World world;
  TouchScript input;
  GameObject* vehicle = nullptr;
  CameraMove* orbit = nullptr;

  void SetUp() override {
    ASSERT_TRUE(world.LoadSceneJson("CamTest", R"({"objects": []})").ok());
    world.SetInputSource(&input);
    vehicle = MakeVehicle(world, {5, 0, 5}, 0);
    GameObject* cam = &MakeCamera(world, "Orbit", "Camera4")->gameObject();
    // Euler takes pitch first, then heading, so the component's `y` starts at 30 and its `x` at
    // 45; the sums in the tests start from these two numbers.
    cam->transform().SetRotation(Quat::Euler(30, 45, 0));
    orbit = cam->AddComponent<CameraMove>();
    Frames(world, 25);  // past the 0.3 s lookup
    orbit->canDrag = true;
  }
  // One frame with a single finger moving by `delta` pixels.
  void Drag(Vec2 delta) {
    // The position can stay at (100, 100) on repeated drags because the turn is computed from the
    // delta alone.
    input.touches = {Moved(0, {100, 100}, delta)};
    Frames(world, 1);
  }
  // One frame of two fingers at `a` and `b`, moved by `da` and `db`.
  void Pinch(Vec2 a, Vec2 da, Vec2 b, Vec2 db) {
    // Positions are where the fingers are after the move, so the earlier spacing follows by
    // subtracting each delta: fingers at 80 and 320 moved by -20 and 20 were at 100 and 300, and
    // the spread grew from 200 to 240.
    input.touches = {Moved(0, a, da), Moved(1, b, db)};
    Frames(world, 1);
  }
};

TEST_F(CameraMoveTest, StartsFromItsOrientationAndFindsTheVehicle) {
  EXPECT_NEAR(orbit->x, 45.0f, 1e-3f);
  EXPECT_NEAR(orbit->y, 30.0f, 1e-3f);
  EXPECT_EQ(orbit->target.get(), vehicle);
}

TEST_F(CameraMoveTest, OneFingerTurnsHeadingAndElevation) {
  Drag({10, 4});
  // 10 pixels x 175 x 0.02 turns the heading by 35 degrees to 80; 4 pixels x 75 x 0.02 lowers the
  // elevation by 6 degrees to 24. The 0.02 is a fixed step, not the 1/64 s frame time.
  EXPECT_NEAR(orbit->x, 45.0f + 10 * 175 * 0.02f, 1e-3f);
  EXPECT_NEAR(orbit->y, 30.0f - 4 * 75 * 0.02f, 1e-3f);
  EXPECT_EQ(orbit->touch.deltaPosition, (Vec2{10, 4}));
  // The camera sits `distance` from the vehicle along the rotation, looking with it.
  const Quat rotation = Quat::Euler(orbit->y, orbit->x, 0);
  // 1.5 is the distance the camera starts with. Matching this point after a single frame also
  // shows that the default position blend covers the whole way at once.
  const Vec3 expected = vehicle->transform().position() + rotation * Vec3{0, 0, -1.5f};
  EXPECT_NEAR(Distance(orbit->transform().position(), expected), 0.0f, 1e-4f);
  EXPECT_LT(Angle(orbit->transform().rotation(), rotation), 0.01f);
}

TEST_F(CameraMoveTest, AFingerThatDoesNotMoveTurnsNothing) {
  // The delta is deliberately large: if the phase were ignored, 50 pixels would turn the heading
  // by 175 degrees, so only the Stationary phase can explain unchanged angles.
  Touch still = Moved(0, {100, 100}, {50, 50});
  still.phase = TouchPhase::Stationary;
  input.touches = {still};
  Frames(world, 1);
  EXPECT_NEAR(orbit->x, 45.0f, 1e-3f);
  EXPECT_NEAR(orbit->y, 30.0f, 1e-3f);
}

TEST_F(CameraMoveTest, ElevationStaysWithinItsLimits) {
  struct Case {
    float dy;  // pixels per frame, up the screen lowers the elevation
    float expected;
  };
  // At 1.5 degrees per pixel, 100 pixels is 150 degrees, which reaches a limit in the first frame
  // and must stay there for the other nine. The -2 case adds 3 degrees a frame, so ten frames go
  // from 30 to 60 without touching a limit.
  for (Case c : {Case{-100, 80}, Case{100, 10}, Case{-2, 60}}) {
    SCOPED_TRACE(c.dy);
    orbit->y = 30;
    for (int i = 0; i < 10; ++i) {
      Drag({0, c.dy});
      EXPECT_GE(orbit->y, 10.0f);
      EXPECT_LE(orbit->y, 80.0f);
    }
    EXPECT_NEAR(orbit->y, c.expected, 1e-3f);
  }
}

TEST_F(CameraMoveTest, WheelZoomsWithinTheDistanceLimits) {
  struct Case {
    float wheel;
    float expected;
  };
  // The first case moves the distance by 0.3 and stays inside the limits; the other two would
  // overshoot and must land exactly on 0.5 and 1.5 in the same frame as the wheel input, unlike a
  // pinch.
  for (Case c : {Case{-0.2f, 1.2f}, Case{-0.9f, 0.5f}, Case{0.5f, 1.5f}}) {
    SCOPED_TRACE(c.wheel);
    orbit->distance = 1.5f;
    input.axes["Mouse ScrollWheel"] = c.wheel;
    Frames(world, 1);
    EXPECT_NEAR(orbit->distance, c.expected, 1e-5f);
  }
}

TEST_F(CameraMoveTest, DefaultPinchSpeedDoesNotZoom) {
  // 1.0 lies between the limits 0.5 and 1.5, so a zoom in either direction would show instead of
  // being hidden by the clamp. The fingers are 200 and then 240 apart, a real spread in both
  // frames.
  orbit->distance = 1.0f;
  Pinch({100, 100}, {-20, 0}, {300, 100}, {20, 0});
  Pinch({80, 100}, {-20, 0}, {320, 100}, {20, 0});
  EXPECT_FLOAT_EQ(orbit->distance, 1.0f);
}

TEST_F(CameraMoveTest, PinchZoomsOutAndInThenTheNextFrameClampsIt) {
  orbit->pinchSpeed = 0.1f;  // a 40-pixel spread moves 0.4 units
  orbit->distance = 1.0f;
  // `lastDist` only decides the direction: 240 is more than 100, so the camera moves away. The
  // amount comes from the finger deltas, 40 pixels, and not from 240 - 100 = 140, which would have
  // given 1.4 units instead of 0.4.
  orbit->lastDist = 100;
  // Spreading: the fingers are 240 apart, more than last time: away by 40 x 0.1 / 10.
  Pinch({80, 100}, {-20, 0}, {320, 100}, {20, 0});
  EXPECT_NEAR(orbit->distance, 1.4f, 1e-5f);
  EXPECT_FLOAT_EQ(orbit->lastDist, 240.0f);
  orbit->pinchSpeed = 1.0f;
  // The spacing grows from 240 to 280, so at speed 1 the step is 40 x 1 / 10 = 4 units, from 1.4
  // to 5.4.
  Pinch({60, 100}, {-20, 0}, {340, 100}, {20, 0});
  EXPECT_NEAR(orbit->distance, 5.4f, 1e-4f) << "not clamped within the pinch frame";
  Frames(world, 1);
  EXPECT_FLOAT_EQ(orbit->distance, 1.5f) << "the next frame clamps to maxDistance";
  // Closing: nearer, down to minDistance after the next frame.
  Pinch({100, 100}, {40, 0}, {300, 100}, {-40, 0});
  // The fingers close from 280 to 200 apart, so the step is 80 x 1 / 10 = 8 units inwards. The
  // distance is even negative, -6.5, until the following frame brings it back to 0.5.
  EXPECT_NEAR(orbit->distance, 1.5f - 8.0f, 1e-4f);
  Frames(world, 1);
  EXPECT_FLOAT_EQ(orbit->distance, 0.5f);
}

TEST_F(CameraMoveTest, TwoFingersAlsoTurnByThePointerAxes) {
  // Both deltas are zero, so finger movement adds nothing and the turn can come only from the
  // axes: 2 x 3.5 = 7 degrees of heading and 1 x 1.5 degrees of elevation.
  input.touches = {Moved(0, {100, 100}, {0, 0}), Moved(1, {300, 100}, {0, 0})};
  input.axes["Mouse X"] = 2;
  input.axes["Mouse Y"] = 1;
  Frames(world, 1);
  EXPECT_NEAR(orbit->x, 45.0f + 2 * 175 * 0.02f, 1e-3f);
  EXPECT_NEAR(orbit->y, 30.0f - 1 * 75 * 0.02f, 1e-3f);
  // Three fingers: the axes do not turn it.
  input.touches = {Moved(0, {100, 100}, {0, 0}), Moved(1, {300, 100}, {0, 0}), Moved(2, {5, 5}, {0, 0})};
  // The axis has to be set again because the previous poll cleared it; without this line the
  // heading would stay at 52 whatever the finger count did.
  input.axes["Mouse X"] = 2;
  Frames(world, 1);
  EXPECT_NEAR(orbit->x, 45.0f + 2 * 175 * 0.02f, 1e-3f);
}

TEST_F(CameraMoveTest, TouchControlOffFreezesTheCameraEvenWhenTheVehicleMoves) {
  // One drag with control on moves the heading to 48.5 and places the camera on its orbit, giving
  // a settled pose to hold.
  Drag({1, 0});
  const Vec3 held = orbit->transform().position();
  const Quat heldRotation = orbit->transform().rotation();
  orbit->canDrag = false;
  // The move goes through the rigid body, and is far enough that a camera still following would
  // leave `held` by a wide margin. The comparisons below are exact, so even a small drift fails.
  vehicle->GetComponent<RigidBody>()->SetPosition({50, 0, 50});
  Drag({30, 30});
  input.axes["Mouse ScrollWheel"] = -0.5f;
  Frames(world, 5);
  EXPECT_EQ(orbit->transform().position(), held);
  EXPECT_EQ(orbit->transform().rotation(), heldRotation);
  EXPECT_NEAR(orbit->x, 45.0f + 175 * 0.02f, 1e-3f);
}

TEST_F(CameraMoveTest, ABlendOfZeroHoldsThePosition) {
  // `cameraSpeed` is the fraction of the way the position moves, so 0 leaves it in place although
  // the drag changes the heading. Only the position is checked here.
  orbit->cameraSpeed = 0;
  const Vec3 start = orbit->transform().position();
  Drag({5, 0});
  EXPECT_EQ(orbit->transform().position(), start);
}

TEST_F(CameraMoveTest, AFrozenRigidBodyOnTheCameraKeepsItsRotation) {
  GameObject* o = world.CreateObject("BodyCam");
  o->AddComponent<Camera>();
  auto* body = o->AddComponent<RigidBody>();
  // A constraint is set beforehand to show that the component adds FreezeRotation to the existing
  // flags instead of overwriting them.
  body->constraints = RigidbodyConstraints::FreezePositionY;
  o->AddComponent<CameraMove>();
  Frames(world, 1);
  EXPECT_TRUE(HasFlag(body->constraints, RigidbodyConstraints::FreezeRotation));
  EXPECT_TRUE(HasFlag(body->constraints, RigidbodyConstraints::FreezePositionY));
}

TEST_F(CameraMoveTest, AnObjectWithoutACameraIsNotMoved) {
  GameObject* o = world.CreateObject("NoCamera");
  o->transform().SetPosition({1, 2, 3});
  auto* bare = o->AddComponent<CameraMove>();
  Frames(world, 25);
  bare->canDrag = true;
  // The target must have been found and control be on, otherwise the object would stand still for
  // a reason other than the missing Camera.
  ASSERT_EQ(bare->target.get(), vehicle);
  Drag({10, 0});
  EXPECT_EQ(o->transform().position(), (Vec3{1, 2, 3}));
}

TEST(CameraMoveClampTest, WrapsOnceThenClamps) {
  struct Case {
    float angle, expected;
  };
  // One turn of 360 is added or taken off only beyond -360 or 360, then the limits apply: 420
  // becomes 60, and 800 becomes 440 and is cut to 80. -300 is not wrapped to 60; it is clamped
  // straight to 10.
  const Case cases[] = {{45, 45}, {5, 10}, {95, 80}, {-370, 10}, {370, 10}, {420, 60}, {-300, 10}, {800, 80}};
  for (Case c : cases) EXPECT_FLOAT_EQ(CameraMove::ClampAngle(c.angle, 10, 80), c.expected) << c.angle;
  // Limits as wide as the wrap range expose the wrap itself: -350 passes through unchanged, while
  // -361 becomes -1.
  EXPECT_FLOAT_EQ(CameraMove::ClampAngle(-350, -360, 360), -350);
  EXPECT_FLOAT_EQ(CameraMove::ClampAngle(-361, -360, 360), -1);
}

TEST(DragCameraTest, TheSwitchFindsTheOrbitCameraAndTurnsItsTouchControlOnAndOff) {
  World world;
  ASSERT_TRUE(world.LoadSceneJson("CamTest", R"({"objects": []})").ok());
  GameObject* cam = world.CreateObject("Orbit");
  cam->SetTag("Camera4");
  cam->AddComponent<Camera>();
  auto* orbit = cam->AddComponent<CameraMove>();
  auto* drag = world.CreateObject("Switch")->AddComponent<DragCamera>();
  Frames(world, 1);
  EXPECT_EQ(drag->cm.get(), orbit);
  // The operation is looked up by name and invoked with a generic argument, which covers its
  // registration as well as the method; the direct call below covers switching off.
  const OperationInfo* op = DragCamera::StaticClass().FindOperation("EnableDrag");
  ASSERT_NE(op, nullptr);
  op->invoke(*drag, OperationArg{true});
  EXPECT_TRUE(orbit->canDrag);
  drag->EnableDrag(false);
  EXPECT_FALSE(orbit->canDrag);
}

TEST(DragCameraTest, AnOrbitCameraArrivingLaterIsFoundWhenTheSwitchIsUsed) {
  World world;
  Log::Clear();
  ASSERT_TRUE(world.LoadSceneJson("CamTest", R"({"objects": []})").ok());
  auto* drag = world.CreateObject("Switch")->AddComponent<DragCamera>();
  Frames(world, 1);
  EXPECT_EQ(drag->cm.get(), nullptr);
  EXPECT_TRUE(Log::Contains("Camera4"));
  drag->EnableDrag(true);  // nothing to switch: no crash, no effect
  GameObject* cam = world.CreateObject("Orbit");
  cam->SetTag("Camera4");
  auto* orbit = cam->AddComponent<CameraMove>();
  // No frame runs between creating the camera and this call, so EnableDrag itself has to repeat
  // the tag lookup that failed at the start.
  drag->EnableDrag(true);
  EXPECT_TRUE(orbit->canDrag);
}

}  // namespace
}  // namespace kerb::test
