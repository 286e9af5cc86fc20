// The garage cameras: the orbit camera's start pose, drag, idle turn with its ease-in, elevation
// and zoom limits; the viewpoint camera's steps, glides and the scene check of its settings.
#include "CameraTestScene.h"

#include "engine/base/Json.h"
#include "game/cameras/CameraRotate.h"
#include "game/cameras/GarageCamera.h"

namespace kerb::test {
namespace {

// Mouse and keys for the next frame, as the window's devices would set them.
class MouseScript : public InputSource {
 public:
  // Buttons and keys stay as set until a test changes them, while polling clears the axes. A held
  // button with no new axis value therefore means a drag that has stopped moving.
  bool left = false, middle = false;
  std::set<std::string> keys;
  std::map<std::string, float> axes;
  void Poll(World&, InputState& state) override {
    state.SetMouseButton(0, left);
    state.SetMouseButton(2, middle);
    // Only these three names are passed on, so any other name put into `keys` has no effect.
    // Passing the released state too is what lets a key go up again once it leaves the set.
    for (const char* k : {"LeftAlt", "LeftControl", "N"}) state.SetKey(k, keys.count(k) > 0);
    for (auto& [name, value] : axes) state.AddAxisDelta(name, value);
    axes.clear();
  }
};

// Sets up an orbit camera around a target at (0, 1, 0) and runs its first frame. That frame
// already counts towards the idle timer, so the frame numbers in the idle tests include it.
class CameraRotateTest : public ::testing::Test {
 protected:
  World world;
  MouseScript input;
  GameObject* target = nullptr;
  CameraRotate* orbit = nullptr;

  void SetUp() override {
    ASSERT_TRUE(world.LoadSceneJson("Garage Test", R"({"objects": []})").ok());
    world.SetInputSource(&input);
    target = world.CreateObject("Target");
    target->transform().SetPosition({0, 1, 0});
    GameObject* cam = &MakeCamera(world, "Orbit", "MainCamera", {0, 3, -8})->gameObject();
    cam->transform().SetRotation(Quat::Euler(20, 30, 0));
    orbit = cam->AddComponent<CameraRotate>();
    // The target must be assigned before the first frame, because a component that has none by
    // then creates its own.
    orbit->targetObject = target;
    Frames(world, 1);
  }
};

TEST_F(CameraRotateTest, StartsFromTheCameraPoseAtTheAverageDistance) {
  EXPECT_NEAR(orbit->xDeg, 30.0f, 1e-2f);
  EXPECT_NEAR(orbit->yDeg, 20.0f, 1e-2f);
  // The camera was placed about 8.2 units from the target, so 5 shows that the starting distance
  // comes from the component's settings and not from the scene. The camera is moved onto its orbit
  // accordingly.
  EXPECT_FLOAT_EQ(orbit->currentDistance, 5.0f);
  // The camera stands on its orbit: target minus the view direction times the distance.
  const Vec3 expected = target->transform().position() - orbit->rotation * Vec3::Forward() * 5.0f;
  EXPECT_NEAR(Distance(orbit->transform().position(), expected), 0.0f, 1e-3f);
}

TEST_F(CameraRotateTest, MakesItsOwnTargetWhenNoneIsSet) {
  GameObject* cam = &MakeCamera(world, "Bare", "Untagged", {0, 0, 0})->gameObject();
  auto* bare = cam->AddComponent<CameraRotate>();
  Frames(world, 1);
  ASSERT_TRUE(bare->targetObject);
  EXPECT_EQ(bare->targetObject->name(), "Cam Target");
  // The camera stands at the origin and looks along +z, so a target placed 5 units ahead of it is
  // at (0, 0, 5).
  EXPECT_NEAR(Distance(bare->targetObject->transform().position(), {0, 0, 5}), 0.0f, 1e-4f);
}

TEST_F(CameraRotateTest, DragTurnsAndStopsTheIdleTurnAtOnce) {
  Frames(world, 200);  // idle long enough to be turning
  ASSERT_GT(orbit->idleSmooth, 0.0f);
  input.left = true;
  input.axes = {{"Mouse X", 2.0f}, {"Mouse Y", 1.0f}};
  // The angles are read just before the step because 200 idle frames have already turned the
  // heading by an amount the test does not fix. The drag then adds 2 x 4 = 8 degrees of heading
  // and takes 4 degrees of elevation.
  const float x0 = orbit->xDeg, y0 = orbit->yDeg;
  Frames(world, 1);
  EXPECT_NEAR(orbit->xDeg, x0 + 2.0f * 200 * 0.02f, 1e-3f);
  EXPECT_NEAR(orbit->yDeg, y0 - 1.0f * 200 * 0.02f, 1e-3f);
  EXPECT_EQ(orbit->idleTimer, 0.0f);
  EXPECT_EQ(orbit->idleSmooth, 0.0f);
  // Held without moving: still no idle turn.
  Frames(world, 100);
  // 100 frames would be 2.0 on the timer, twice the idle threshold, so a held button has to keep
  // resetting it.
  EXPECT_EQ(orbit->idleTimer, 0.0f);
  // Released: a new idle count from 0.
  input.left = false;
  Frames(world, 1);
  // The timer grows by a fixed 0.02 per frame; with the real frame time it would read 1/64 =
  // 0.0156.
  EXPECT_NEAR(orbit->idleTimer, 0.02f, 1e-6f);
}

TEST_F(CameraRotateTest, IdleTurnStartsOnTheFiftyFirstFrameAndEasesIn) {
  // One frame ran in SetUp; the idle timer counts 0.02 per frame and must pass 1.0.
  Frames(world, 49);
  EXPECT_EQ(orbit->idleSmooth, 0.0f) << "frame 50: timer " << orbit->idleTimer;
  Frames(world, 1);
  EXPECT_GT(orbit->idleSmooth, 0.0f) << "frame 51";
  const float early = orbit->idleSmooth;
  // The ease-in needs many frames to reach 1; 900 leaves ample room, so the speed measured below
  // is the full one.
  Frames(world, 900);
  EXPECT_FLOAT_EQ(orbit->idleSmooth, 1.0f);
  EXPECT_GT(1.0f, early);
  const float x = orbit->xDeg;
  Frames(world, 1);
  EXPECT_NEAR(orbit->xDeg - x, 0.2f, 1e-4f);  // full speed: 200 x 0.001 degrees a frame
}

TEST_F(CameraRotateTest, NoIdleTurnWhenSwitchedOff) {
  orbit->rotateOnOff = 0;
  const float x = orbit->xDeg;
  // 300 frames bring the count far past the 51 that would start the turn, so the exact comparison
  // below would catch even its first small step.
  Frames(world, 300);
  EXPECT_EQ(orbit->xDeg, x);
  EXPECT_EQ(orbit->idleSmooth, 0.0f);
}

TEST_F(CameraRotateTest, ElevationAndDistanceStayWithinTheirLimits) {
  input.left = true;
  // Each frame asks for 50 x 200 x 0.02 = 200 degrees, more than the whole range. The first pass
  // pushes up to 80 and the second down to -80, which is why the elevation ends at the lower
  // limit.
  for (float dy : {-50.0f, 50.0f}) {
    for (int i = 0; i < 40; ++i) {
      input.axes = {{"Mouse Y", dy}};
      Frames(world, 1);
      EXPECT_GE(orbit->yDeg, -80.0f);
      EXPECT_LE(orbit->yDeg, 80.0f);
    }
  }
  EXPECT_FLOAT_EQ(orbit->yDeg, -80.0f);
  input.left = false;
  // Positive wheel values pull the camera in to 0.6, negative ones push it out to 20. The outward
  // pass comes last, so the check on `currentDistance` expects 20.
  for (float wheel : {5.0f, -5.0f}) {
    for (int i = 0; i < 200; ++i) {
      input.axes = {{"Mouse ScrollWheel", wheel}};
      Frames(world, 1);
      EXPECT_GE(orbit->desiredDistance, 0.6f);
      EXPECT_LE(orbit->desiredDistance, 20.0f);
    }
    EXPECT_FLOAT_EQ(orbit->desiredDistance, wheel > 0 ? 0.6f : 20.0f);
  }
  // The distance in use follows the wanted one.
  EXPECT_NEAR(orbit->currentDistance, 20.0f, 0.05f);
}

TEST_F(CameraRotateTest, AltControlMiddleDragZoomsAndLeavesTheRotation) {
  input.middle = true;
  input.keys = {"LeftAlt", "LeftControl"};
  input.axes = {{"Mouse Y", 1.0f}};
  const Quat before = orbit->transform().rotation();
  Frames(world, 1);
  // The bracket is -0.1, so the distance shrinks by a tenth of 5, to 4.5.
  EXPECT_NEAR(orbit->desiredDistance, 5.0f + 5.0f * (-0.02f * 40 * 0.125f), 1e-4f);
  EXPECT_EQ(orbit->transform().rotation(), before);
}

TEST(CameraRotateClampTest, WrapsOnceThenClamps) {
  struct Case {
    float in, min, max, out;
  };
  // In the last case -730 becomes -370, and limits of 800 let that pass; a second wrap would give
  // -10. With limits of 80 the clamp would hide how often the angle was wrapped.
  for (const Case& c : {Case{-370, -80, 80, -10}, Case{370, -80, 80, 10}, Case{100, -80, 80, 80},
                        Case{-100, -80, 80, -80}, Case{-730, -800, 800, -370}})
    EXPECT_FLOAT_EQ(CameraRotate::ClampAngle(c.in, c.min, c.max), c.out) << c.in;
}

// Sets up three viewpoints, the first being where the camera already stands, so no glide is under
// way when a test begins.
class GarageCameraTest : public ::testing::Test {
 protected:
  World world;
  MouseScript input;
  GarageCamera* cam = nullptr;
  GameObject* target = nullptr;
  void SetUp() override {
    ASSERT_TRUE(world.LoadSceneJson("Garage Test", R"({"objects": []})").ok());
    world.SetInputSource(&input);
    target = world.CreateObject("Target");
    GameObject* o = &MakeCamera(world, "View", "Untagged", {0, 2, -6})->gameObject();
    cam = o->AddComponent<GarageCamera>();
    cam->target = target;
    cam->camPosition = {{0, 2, -6}, {6, 2, 0}, {0, 5, 6}};
    Frames(world, 1);
  }
  Vec3 where() const { return cam->transform().position(); }
};

TEST_F(GarageCameraTest, AGlideTakesOneSecondAndEndsExactlyOnTheViewpoint) {
  cam->NextTarget();
  EXPECT_EQ(cam->targetPosition, 1);
  Frames(world, 32);  // half a second of 1/64 s frames
  // Halfway between (0, 2, -6) and (6, 2, 0) is (3, 2, -3). The tolerance is loose only in
  // mid-glide; the end point is compared exactly, and five more frames show that the camera does
  // not run past it.
  EXPECT_NEAR(Distance(where(), {3, 2, -3}), 0.0f, 0.2f);
  Frames(world, 32);
  EXPECT_EQ(where(), (Vec3{6, 2, 0}));
  Frames(world, 5);
  EXPECT_EQ(where(), (Vec3{6, 2, 0}));
  // It keeps looking at the target.
  EXPECT_NEAR(Distance(cam->transform().forward(), (target->transform().position() - where()).Normalized()), 0.0f, 1e-4f);
}

TEST_F(GarageCameraTest, NextWrapsAndDeActivateOnlyLeavesViewpointOne) {
  struct Step {
    const char* op;
    int expected;
  };
  // Forward steps go 0, 1, 2 and back to 0. The back step has an effect only from viewpoint 1,
  // where it returns to 0; from 2 and from 0 it changes nothing.
  for (const Step& s : {Step{"next", 1}, Step{"back", 0}, Step{"next", 1}, Step{"next", 2}, Step{"back", 2},
                        Step{"next", 0}, Step{"back", 0}}) {
    // `op` is a C string, so one side is made a std::string to compare the text and not the
    // pointers.
    if (s.op == std::string("next")) cam->NextTarget(); else cam->DeActivateTarget();
    // A glide takes 64 frames; 70 let it finish before the exact position check and before the
    // next step.
    Frames(world, 70);
    EXPECT_EQ(cam->targetPosition, s.expected) << s.op;
    EXPECT_EQ(where(), cam->camPosition[static_cast<size_t>(s.expected)]) << s.op;
  }
}

TEST_F(GarageCameraTest, TheNKeyStepsAndGoTargetSelectsItsViewpoint) {
  // The key is down for one frame only and must produce a single step, to viewpoint 1.
  input.keys = {"N"};
  Frames(world, 1);
  input.keys.clear();
  Frames(world, 70);
  EXPECT_EQ(cam->targetPosition, 1);
  cam->GoTarget(2);
  Frames(world, 70);
  EXPECT_EQ(cam->targetPosition, 2);
  EXPECT_EQ(where(), cam->camPosition[2]);
  Log::Clear();
  // Valid indices are 0 to 2, so 3 is the first one past the end and -1 the first one below. Both
  // must be logged and leave the chosen viewpoint as it was.
  cam->GoTarget(3);
  cam->GoTarget(-1);
  Frames(world, 70);
  EXPECT_EQ(cam->targetPosition, 2);
  EXPECT_TRUE(Log::Contains("viewpoint 3 does not exist"));
  EXPECT_TRUE(Log::Contains("viewpoint -1 does not exist"));
}

TEST(GarageCameraSceneTest, AViewCameraThatCannotGlideIsRefusedWhenTheSceneLoads) {
  struct Case {
    const char* fields;
    const char* message;
  };
  // A missing list is treated like an empty one. In the last case the index is zero-based, so 1 is
  // already past the end of a list with one viewpoint.
  for (const Case& c : {Case{R"({"camPosition": []})", "at least one viewpoint"},
                        Case{R"({})", "at least one viewpoint"},
                        Case{R"({"camPosition": [[0, 1, 0]], "cameraMoveSpeed": 0})", "must be above 0"},
                        Case{R"({"camPosition": [[0, 1, 0]], "cameraMoveSpeed": -2})", "must be above 0"},
                        Case{R"({"camPosition": [[0, 1, 0]], "targetPosition": 1})", "one of the 1 viewpoints"}}) {
    World world;
    const std::string scene = std::string(R"({"objects": [{"name": "View", "components": [{"type": "GarageCamera", "fields": )") +
                              c.fields + "}]}]}";
    Result<void> r = world.LoadSceneJson("Garage Test", scene);
    EXPECT_FALSE(r.ok()) << c.fields;
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    // The message has to name the component as well as the reason, so that whoever edits the scene
    // can find the entry.
    EXPECT_NE(r.error().find("GarageCamera"), std::string::npos) << r.error();
  }
  World world;
  // The same scene layout with valid values must load, which shows that the refusals above come
  // from the field values and not from the way the scene is written.
  EXPECT_TRUE(world.LoadSceneJson("Garage Test", R"({"objects": [{"name": "View", "components": [{"type": "GarageCamera",
      "fields": {"camPosition": [[0, 1, 0], [2, 1, 0]], "cameraMoveSpeed": 0.5}}]}]})").ok());
}

}  // namespace
}  // namespace kerb::test
