// SDL events pushed into SDL's own queue, polled by the source during World::Step, checked in the
// frame's InputState: key edges, mouse and finger pointer events, axes, sensor, quit.
#include "engine/platform/SdlInputSource.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/World.h"

namespace kerb {
namespace {

// SDL is started once for the whole suite, while each test gets its own world and source. A test
// pushes events with the static helpers, calls Frame() so that the world polls the source, then
// reads in(). Held keys, buttons, touches and axes carry over from frame to frame within a test,
// so the order of the pushes matters.
class SdlInputSourceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Both variables must be set before SDL starts, as it reads them then. The dummy driver lets
    // the window test run without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // No real devices take part: the tests push every event themselves.
    setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    // Only events are started here; the one test that needs a window starts video itself.
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    source = std::make_unique<SdlInputSource>();
    // With no window set, this size turns SDL's top-down pixels and the fingers' 0 to 1 positions
    // into screen pixels. The numbers expected in most tests below come from 800 by 600.
    source->SetViewSize(800, 600);
    // Starting SDL or making the source may queue events of its own, and they would show up in the
    // test's first frame.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    world.SetInputSource(source.get());
  }
  void TearDown() override {
    // The source is declared after the world and so is destroyed before it; detaching it here
    // keeps the world from holding a dead pointer.
    world.SetInputSource(nullptr);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }

  // SDL copies the event into its queue, so a local one is enough. It returns 1 when queued, 0
  // when filtered out and a negative number on error. A failed ASSERT leaves only this helper, not
  // the test that called it.
  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  static void Key(SDL_Keycode key, bool down, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.sym = key;
    Push(e);
  }
  static void MouseButton(int x, int y, bool down, uint8_t button = SDL_BUTTON_LEFT,
                          uint32_t which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    Push(e);
  }
  static void MouseMove(int x, int y, uint32_t which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    Push(e);
  }
  // Positions and deltas are fractions of the view, 0 to 1 with y from the top, as SDL reports
  // touches.
  static void Finger(uint32_t type, SDL_FingerID finger, float x, float y, float dx = 0, float dy = 0,
                     SDL_TouchID device = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.dx = dx;
    e.tfinger.dy = dy;
    Push(e);
  }
  // Sticks run from -32768 to 32767 and triggers from 0 to 32767.
  static void PadAxis(uint8_t axis, int16_t value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.axis = axis;
    e.caxis.value = value;
    Push(e);
  }
  static void PadButton(uint8_t button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
    e.cbutton.button = button;
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    Push(e);
  }

  void Frame() { world.Step(1 / 60.f); }
  InputState& in() { return world.input(); }

  World world;
  std::unique_ptr<SdlInputSource> source;
};

TEST_F(SdlInputSourceTest, KeyNames) {
  struct Case { SDL_Keycode key; const char* name; };
  // The keypad's Enter shares the name of the main one, and a key without a name gives an empty
  // string.
  const std::vector<Case> cases = {
      {SDLK_LEFT, "Left"}, {SDLK_RIGHT, "Right"}, {SDLK_UP, "Up"}, {SDLK_DOWN, "Down"},
      {SDLK_SPACE, "Space"}, {SDLK_RETURN, "Return"}, {SDLK_ESCAPE, "Escape"}, {SDLK_a, "A"},
      {SDLK_e, "E"}, {SDLK_z, "Z"}, {SDLK_0, "0"}, {SDLK_9, "9"}, {SDLK_LSHIFT, "LeftShift"},
      {SDLK_RCTRL, "RightControl"}, {SDLK_F1, "F1"}, {SDLK_F12, "F12"}, {SDLK_KP_ENTER, "Return"},
      {SDLK_CAPSLOCK, ""}, {SDLK_PRINTSCREEN, ""}};
  for (const Case& c : cases) EXPECT_EQ(SdlInputSource::KeyName(c.key), c.name) << c.key;
}

TEST_F(SdlInputSourceTest, KeyEdgesLastOneFrame) {
  Key(SDLK_SPACE, true);
  Key(SDLK_e, true);
  Frame();
  EXPECT_TRUE(in().GetKey("Space"));
  EXPECT_TRUE(in().GetKeyDown("Space"));
  EXPECT_TRUE(in().GetKeyDown("E"));
  EXPECT_TRUE(in().anyKey());

  Key(SDLK_SPACE, true, /*repeat=*/true);  // auto-repeat is not a new press
  Frame();
  EXPECT_TRUE(in().GetKey("Space"));
  EXPECT_FALSE(in().GetKeyDown("Space"));

  Key(SDLK_SPACE, false);
  Frame();
  EXPECT_FALSE(in().GetKey("Space"));
  EXPECT_TRUE(in().GetKeyUp("Space"));
  // E has had no key-up, so it stays held through frames that bring no event for it.
  EXPECT_TRUE(in().GetKey("E"));

  Frame();
  EXPECT_FALSE(in().GetKeyUp("Space"));

  // Pressed and let go between two frames: both edges are seen, the key is not held.
  Key(SDLK_RETURN, true);
  Key(SDLK_RETURN, false);
  Frame();
  EXPECT_TRUE(in().GetKeyDown("Return"));
  EXPECT_TRUE(in().GetKeyUp("Return"));
  EXPECT_FALSE(in().GetKey("Return"));
}

TEST_F(SdlInputSourceTest, MousePressDragReleaseBecomePointerEventsInScreenPixels) {
  // SDL counts y from the top; the screen's (0, 0) is its bottom-left corner.
  MouseButton(100, 500, true);
  Frame();
  EXPECT_TRUE(in().GetMouseButton(0));
  EXPECT_TRUE(in().GetMouseButtonDown(0));
  // The y is turned over by the view height: 600 - 500 = 100.
  EXPECT_EQ(in().mousePosition(), (Vec2{100, 100}));
  ASSERT_EQ(in().pointerEvents().size(), 1u);
  EXPECT_EQ(in().pointerEvents()[0].type, PointerEventType::Press);
  EXPECT_EQ(in().pointerEvents()[0].position, (Vec2{100, 100}));
  // The mouse is pointer -1, which keeps it apart from the fingers, numbered from 0.
  EXPECT_EQ(in().pointerEvents()[0].pointerId, -1);

  MouseMove(130, 480);
  MouseMove(150, 470);
  Frame();
  EXPECT_FALSE(in().GetMouseButtonDown(0));
  // The axes add up the frame's movement: 30 + 20 = 50 across, and from 500 to 470 gives 30 up.
  // The pointer events are not merged, so each motion keeps its own drag.
  EXPECT_FLOAT_EQ(in().GetAxis("Mouse X"), 50);
  EXPECT_FLOAT_EQ(in().GetAxis("Mouse Y"), 30) << "moving up the screen is positive";
  ASSERT_EQ(in().pointerEvents().size(), 2u);
  EXPECT_EQ(in().pointerEvents()[0].type, PointerEventType::Drag);
  EXPECT_EQ(in().pointerEvents()[1].position, (Vec2{150, 130}));

  MouseButton(150, 470, false);
  Frame();
  EXPECT_FALSE(in().GetMouseButton(0));
  EXPECT_TRUE(in().GetMouseButtonUp(0));
  ASSERT_EQ(in().pointerEvents().size(), 1u);
  EXPECT_EQ(in().pointerEvents()[0].type, PointerEventType::Release);

  // Moving without a button is no drag; the right button is a button but no pointer event.
  MouseMove(10, 10);
  MouseButton(10, 10, true, SDL_BUTTON_RIGHT);
  Frame();
  EXPECT_TRUE(in().pointerEvents().empty());
  EXPECT_TRUE(in().GetMouseButtonDown(1));
  // Motion without a button still moves the mouse position: 600 - 10 = 590.
  EXPECT_EQ(in().mousePosition(), (Vec2{10, 590}));
}

// SDL can report one touch as a finger and as a mouse, and one click as a mouse and as a finger.
// The copies carry SDL_TOUCH_MOUSEID or SDL_MOUSE_TOUCHID as their device, and the source has to
// drop both kinds.
TEST_F(SdlInputSourceTest, MouseEventsMadeFromTouchesAreNotCountedTwice) {
  MouseButton(100, 100, true, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
  MouseMove(120, 100, SDL_TOUCH_MOUSEID);
  Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f, 0, 0, SDL_MOUSE_TOUCHID);
  Frame();
  EXPECT_FALSE(in().GetMouseButton(0));
  EXPECT_TRUE(in().pointerEvents().empty());
  EXPECT_EQ(in().touchCount(), 0);
}

TEST_F(SdlInputSourceTest, ScrollWheel) {
  SDL_Event e{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 2;
  e.wheel.preciseY = 2;
  Push(e);
  // A flipped wheel counts with its sign reversed, so the frame's sum is 2 - 0.5 = 1.5. The
  // whole-number y is still 2 here, so reading it instead of preciseY would give 0.
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  e.wheel.preciseY = 0.5f;
  Push(e);
  Frame();
  EXPECT_FLOAT_EQ(in().GetAxis("Mouse ScrollWheel"), 1.5f);
  Frame();
  EXPECT_FLOAT_EQ(in().GetAxis("Mouse ScrollWheel"), 0);
}

TEST_F(SdlInputSourceTest, FingersBecomeTouchesAndPointerEvents) {
  // Two fingers with SDL's large ids get the small ids 0 and 1.
  Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.5f);
  Finger(SDL_FINGERDOWN, 77, 0.75f, 0.25f);
  Frame();
  ASSERT_EQ(in().touchCount(), 2);
  EXPECT_EQ(in().touches()[0].fingerId, 0);
  EXPECT_EQ(in().touches()[0].phase, TouchPhase::Began);
  // 0.25 * 800 = 200 across and 600 - 0.5 * 600 = 300 up.
  EXPECT_EQ(in().touches()[0].position, (Vec2{200, 300}));
  EXPECT_EQ(in().touches()[1].fingerId, 1);
  EXPECT_EQ(in().touches()[1].position, (Vec2{600, 450}));
  ASSERT_EQ(in().pointerEvents().size(), 2u);
  EXPECT_EQ(in().pointerEvents()[1].type, PointerEventType::Press);
  EXPECT_EQ(in().pointerEvents()[1].pointerId, 1);

  Finger(SDL_FINGERMOTION, 9001, 0.30f, 0.4f, 0.05f, -0.1f);
  Frame();
  ASSERT_EQ(in().touchCount(), 2);
  EXPECT_EQ(in().touches()[0].phase, TouchPhase::Moved);
  // 0.30 * 800 = 240 and 600 - 0.4 * 600 = 360. The delta scales the same way with y turned over:
  // 0.05 * 800 = 40 and 0.1 * 600 = 60 upwards. The tolerance covers float rounding.
  EXPECT_NEAR(in().touches()[0].position.x, 240, 1e-3);
  EXPECT_NEAR(in().touches()[0].position.y, 360, 1e-3);
  EXPECT_NEAR(in().touches()[0].deltaPosition.x, 40, 1e-3);
  EXPECT_NEAR(in().touches()[0].deltaPosition.y, 60, 1e-3);
  EXPECT_EQ(in().touches()[1].phase, TouchPhase::Stationary);
  ASSERT_EQ(in().pointerEvents().size(), 1u);
  EXPECT_EQ(in().pointerEvents()[0].type, PointerEventType::Drag);
  EXPECT_EQ(in().pointerEvents()[0].pointerId, 0);

  Finger(SDL_FINGERUP, 9001, 0.30f, 0.4f);
  Frame();
  // A lifted finger stays in the list for one frame as Ended, so that the game can see it go.
  ASSERT_EQ(in().touchCount(), 2);
  EXPECT_EQ(in().touches()[0].phase, TouchPhase::Ended);
  EXPECT_EQ(in().pointerEvents()[0].type, PointerEventType::Release);

  // The ended touch is gone next frame, and a new finger takes the free id 0 again.
  Frame();
  ASSERT_EQ(in().touchCount(), 1);
  EXPECT_EQ(in().touches()[0].fingerId, 1);
  Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f);
  Frame();
  ASSERT_EQ(in().touchCount(), 2);
  // The new finger is last in the list yet has id 0: a place in touches() is not a finger id.
  EXPECT_EQ(in().touches()[1].fingerId, 0);

  // Motion of a finger we never saw go down is ignored.
  Finger(SDL_FINGERMOTION, 12345, 0.1f, 0.1f);
  Frame();
  EXPECT_EQ(in().touchCount(), 2);
  EXPECT_TRUE(in().pointerEvents().empty());
}

// The steps build on each other. An axis or key keeps its last value until a later step changes
// it, which is why the triggers of step five are still expected in the last one.
TEST_F(SdlInputSourceTest, ControllerAndKeysDriveTheAxes) {
  struct Step {
    const char* what;
    std::function<void()> events;
    float horizontal, vertical, throttle, brake;
  };
  // Stick values inside 0.15 give 0 and the rest is stretched back to the full range: half left is
  // (0.5 - 0.15) / 0.85, about 0.41. 3000 / 32768 is about 0.09 and falls inside. Triggers are not
  // stretched, so 8192 gives 0.25. SDL's stick y is negative upwards, hence -32768 for Vertical 1.
  // Keys and stick add up, so right arrow and full left make 0.
  const std::vector<Step> steps = {
      {"at rest", [] {}, 0, 0, 0, 0},
      {"stick full right and up", [] { PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 32767); PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -32768); }, 1, 1, 0, 0},
      {"stick inside the dead zone", [] { PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 3000); PadAxis(SDL_CONTROLLER_AXIS_LEFTY, -3000); }, 0, 0, 0, 0},
      {"stick half left", [] { PadAxis(SDL_CONTROLLER_AXIS_LEFTX, -16384); PadAxis(SDL_CONTROLLER_AXIS_LEFTY, 0); }, -(0.5f - 0.15f) / 0.85f, 0, 0, 0},
      {"triggers", [] { PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767); PadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8192); }, -(0.5f - 0.15f) / 0.85f, 0, 1, 0.25f},
      {"stick back, right arrow", [] { PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 0); Key(SDLK_RIGHT, true); }, 1, 0, 1, 0.25f},
      {"right arrow and stick left cancel", [] { PadAxis(SDL_CONTROLLER_AXIS_LEFTX, -32768); }, 0, 0, 1, 0.25f},
      {"S key and stick released", [] { PadAxis(SDL_CONTROLLER_AXIS_LEFTX, 0); Key(SDLK_RIGHT, false); Key(SDLK_s, true); }, 0, -1, 1, 0.25f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.events();
    Frame();
    EXPECT_NEAR(in().GetAxis("Horizontal"), s.horizontal, 1e-4);
    EXPECT_NEAR(in().GetAxis("Vertical"), s.vertical, 1e-4);
    EXPECT_NEAR(in().GetAxis("Throttle"), s.throttle, 1e-4);
    EXPECT_NEAR(in().GetAxis("Brake"), s.brake, 1e-4);
  }
}

TEST_F(SdlInputSourceTest, ControllerButtonsAreKeys) {
  PadButton(SDL_CONTROLLER_BUTTON_A, true);
  PadButton(SDL_CONTROLLER_BUTTON_START, true);
  Frame();
  EXPECT_TRUE(in().GetKeyDown("Pad A"));
  EXPECT_TRUE(in().GetKey("Pad Start"));
  PadButton(SDL_CONTROLLER_BUTTON_A, false);
  PadButton(SDL_CONTROLLER_BUTTON_Y, true);
  Frame();
  EXPECT_TRUE(in().GetKeyUp("Pad A"));
  EXPECT_TRUE(in().GetKeyDown("Pad Y"));
  // Start had no event in this frame and is still held, just like a keyboard key.
  EXPECT_TRUE(in().GetKey("Pad Start"));
}

TEST_F(SdlInputSourceTest, AccelerationStaysFlatWithoutASensor) {
  if (source->hasAccelerometer()) GTEST_SKIP() << "this machine has an acceleration sensor";
  // A reading from a sensor that is not ours changes nothing.
  SDL_Event e{};
  e.type = SDL_SENSORUPDATE;
  e.sensor.which = 4242;
  e.sensor.data[0] = 9.8f;
  Push(e);
  Frame();
  // The resting value is gravity straight into the screen, as for a device lying flat.
  EXPECT_EQ(in().acceleration(), (Vec3{0, 0, -1}));
}

TEST_F(SdlInputSourceTest, FocusLossLetsGoOfEverything) {
  Key(SDLK_LEFT, true);
  MouseButton(10, 10, true);
  Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
  PadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  Frame();
  // These must hold first, or the checks after the focus loss would pass with nothing to let go
  // of.
  ASSERT_TRUE(in().GetKey("Left"));
  ASSERT_EQ(in().touchCount(), 1);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Push(e);
  Frame();
  EXPECT_FALSE(in().GetKey("Left"));
  // Losing focus gives a proper key-up edge, so code waiting for the release is not left hanging.
  // The touch, by contrast, is gone from the list in the same frame.
  EXPECT_TRUE(in().GetKeyUp("Left"));
  EXPECT_FALSE(in().GetMouseButton(0));
  EXPECT_EQ(in().touchCount(), 0);
  EXPECT_FLOAT_EQ(in().GetAxis("Throttle"), 0);
  EXPECT_FLOAT_EQ(in().GetAxis("Horizontal"), 0);
  // The mouse is no longer dragging: motion is just motion.
  MouseMove(50, 50);
  Frame();
  EXPECT_TRUE(in().pointerEvents().empty());
}

TEST_F(SdlInputSourceTest, QuitAndWindowCloseAskToStop) {
  for (bool closeEvent : {false, true}) {
    SCOPED_TRACE(closeEvent ? "window close" : "quit");
    // A new source for each pass, so that a request left from the first cannot satisfy the second.
    SdlInputSource fresh;
    world.SetInputSource(&fresh);
    Frame();
    EXPECT_FALSE(fresh.QuitRequested());
    SDL_Event e{};
    if (closeEvent) {
      e.type = SDL_WINDOWEVENT;
      e.window.event = SDL_WINDOWEVENT_CLOSE;
    } else {
      e.type = SDL_QUIT;
    }
    Push(e);
    Frame();
    EXPECT_TRUE(fresh.QuitRequested());
    // The local source dies at the end of this pass, so the world must be given the fixture's
    // again first.
    world.SetInputSource(source.get());
  }
}

TEST_F(SdlInputSourceTest, WindowGivesTheSizeForCoordinates) {
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("input", 0, 0, 320, 240, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  // From here the window's 320 by 240 replaces the 800 by 600 of SetUp: the mouse's y becomes 240
  // - 40 = 200, and the finger lands at 0.5 * 320 = 160 and 240 - 0.25 * 240 = 180.
  source->SetWindow(window);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own events
  MouseButton(20, 40, true);
  Finger(SDL_FINGERDOWN, 3, 0.5f, 0.25f);
  Frame();
  EXPECT_EQ(in().mousePosition(), (Vec2{20, 200}));
  ASSERT_EQ(in().touchCount(), 1);
  EXPECT_EQ(in().touches()[0].position, (Vec2{160, 180}));
  // The source must let go of the window before it is destroyed.
  source->SetWindow(nullptr);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace kerb
