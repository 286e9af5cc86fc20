// Tests of the interface widgets: wired button calls (from scene files, with their load
// errors), pointer delivery to the top-most widget, toggles, layout corners and fill amounts.
#include <gtest/gtest.h>

#include <deque>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/UIImage.h"
#include "engine/ui/UISystem.h"
#include "engine/ui/UIText.h"

namespace kerb {

// What a menu's operations would be: records each call and its argument.
class CallRecorder : public Component {
  KERB_COMPONENT(CallRecorder)
 public:
  std::vector<std::string> calls;
  // The strings given here are the names that scene files use in "operation", and each method's
  // parameter type sets what "argument" may hold: an integer for Select, a string for Open, an
  // object path for Hide. Renaming one breaks the scenes below, which fail to load with a "has no
  // operation" message.
  static void Reflect(ClassBuilder<CallRecorder>& c) {
    c.Operation("Select", &CallRecorder::Select)
        .Operation("Open", &CallRecorder::Open)
        .Operation("Hide", &CallRecorder::Hide)
        .Operation("Ping", &CallRecorder::Ping)
        .Operation("Sound", &CallRecorder::Sound);
  }
  void Select(int i) { calls.push_back("Select " + std::to_string(i)); }
  void Open(std::string s) { calls.push_back("Open " + s); }
  // A null object is recorded as "Hide null" instead of being dereferenced, so a call that
  // resolves to nothing shows up as a failed comparison and not as a crash.
  void Hide(GameObject* o) { calls.push_back("Hide " + (o ? o->name() : std::string("null"))); }
  void Ping() { calls.push_back("Ping"); }
  void Sound(bool on) { calls.push_back(on ? "Sound on" : "Sound off"); }
};
KERB_REGISTER_COMPONENT(CallRecorder)

namespace {

// Hands the world scripted pointer events, one frame's worth per Step.
class PointerScript : public InputSource {
 public:
  // Each inner vector is one frame and may hold several events, which are handed over in the order
  // listed. Tests may queue many frames ahead and then step the world once for each.
  std::deque<std::vector<PointerEvent>> frames;
  // Takes the front frame off the queue after copying its events into the state. With an empty
  // queue it adds nothing, so extra steps are harmless.
  void Poll(World&, InputState& state) override {
    if (frames.empty()) return;
    for (const PointerEvent& e : frames.front()) state.AddPointerEvent(e);
    frames.pop_front();
  }
};

PointerEvent Ev(PointerEventType t, float x, float y, int id = -1) { return {t, {x, y}, id}; }

// Press and release go into separate frames, so the two steps see them one after the other. The
// queue must be empty on entry: a leftover frame would be consumed by the first step and the
// release would stay queued for a later one.
void Click(World& world, PointerScript& input, float x, float y, int id = -1) {
  input.frames.push_back({Ev(PointerEventType::Press, x, y, id)});
  input.frames.push_back({Ev(PointerEventType::Release, x, y, id)});
  world.Step(1 / 60.f);
  world.Step(1 / 60.f);
}

// The call is pasted as raw JSON into the onClick array, so it has to be a complete object. Panel
// carries no components on purpose of the cases: it is a valid target for Hide, and also an object
// on which looking for a CallRecorder must fail.
std::string ButtonScene(const std::string& call) {
  return R"({"objects": [
    {"name": "Menu", "components": [{"type": "CallRecorder"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Panel"},
      {"name": "Play", "components": [
        {"type": "RectTransform", "fields": {"anchoredPosition": [0, 0], "sizeDelta": [200, 80]}},
        {"type": "UIImage"},
        {"type": "Button", "fields": {"onClick": [)" + call + R"(]}}]}]}]})";
}

TEST(ButtonTest, ClickCallsTheWiredOperationWithItsArgument) {
  struct Case {
    const char* call;
    const char* expect;
  };
  // Each case pairs a wired call with the exact line the recorder should hold after one click. The
  // last case leaves the argument out of an operation that takes an integer, and the call then
  // runs with 0.
  const std::vector<Case> cases = {
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Select", "argument": 2})", "Select 2"},
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Open", "argument": "Garage"})", "Open Garage"},
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Hide", "argument": "Canvas/Panel"})", "Hide Panel"},
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Ping"})", "Ping"},
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Select"})", "Select 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    World world;
    PointerScript input;
    // The world works through this pointer, and the test keeps adding frames to the same object
    // afterwards, so the script has to stay alive for as long as the world is stepped.
    world.SetInputSource(&input);
    Result<void> r = world.LoadSceneJson("Menu", ButtonScene(c.call));
    EXPECT_TRUE(r.ok()) << r.error();
    // Skips only this case. An ASSERT would end the whole test at the first bad case, and going on
    // would look up objects in a scene that did not load.
    if (!r.ok()) continue;
    auto* rec = world.Find("Menu")->GetComponent<CallRecorder>();
    // With the screen centre at (640, 360) the button covers x 540 to 740 and y 320 to 400. The
    // point (730, 330) is therefore inside, near the lower right corner.
    Click(world, input, 640 + 90, 360 - 30);  // inside the 200 x 80 button at the centre
    EXPECT_EQ(rec->calls.size(), 1u);
    if (rec->calls.empty()) continue;
    EXPECT_EQ(rec->calls[0], c.expect);
    // x is 750, ten pixels past the right edge at 740, so the count checked next must still be 1
    // from the first click.
    Click(world, input, 640 + 110, 360);  // just outside
    EXPECT_EQ(rec->calls.size(), 1u);
  }
}

TEST(ButtonTest, BadWiringFailsTheLoadWithAMessage) {
  struct Case {
    const char* call;
    const char* message;
  };
  // The messages are fragments, because the full error also names the place. Note the asymmetry
  // with the test above: an argument for Ping, which takes none, is an error, while a left out
  // argument for Select is accepted.
  const std::vector<Case> cases = {
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Launch"})",
       "component 'CallRecorder' has no operation 'Launch'"},
      {R"({"object": "Nowhere", "component": "CallRecorder", "operation": "Ping"})", "no object at path 'Nowhere'"},
      {R"({"object": "Canvas/Panel", "component": "CallRecorder", "operation": "Ping"})",
       "object 'Canvas/Panel' has no component 'CallRecorder'"},
      {R"({"object": "Menu", "component": "Recorder", "operation": "Ping"})", "unknown component class 'Recorder'"},
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Select", "argument": "two"})",
       "the argument must be an integer"},
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Ping", "argument": 1})", "takes no argument"},
      {R"({"object": "Menu", "component": "CallRecorder", "operation": "Hide", "argument": "Canvas/Gone"})",
       "no object at path 'Canvas/Gone'"},
      {R"({"object": "Menu", "operation": "Ping"})", "a call needs \"component\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    World world;
    Result<void> r = world.LoadSceneJson("Menu", ButtonScene(c.call));
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    // The message says where: the object and component of the button.
    EXPECT_NE(r.error().find("object 'Canvas/Play', component 'Button', field 'onClick'"), std::string::npos) << r.error();
  }
}

TEST(ButtonTest, PressAndReleaseNotificationsAndInteractable) {
  World world;
  PointerScript input;
  world.SetInputSource(&input);
  ASSERT_TRUE(world.LoadSceneJson("Menu", ButtonScene(
      R"({"object": "Menu", "component": "CallRecorder", "operation": "Ping"})")).ok());
  auto* button = world.Find("Canvas/Play")->GetComponent<Button>();
  // The listeners below hold this by reference and append in the order they are notified, so
  // comparing the whole vector checks order as well as content.
  std::vector<std::string> seen;
  button->AddPressListener([&](const PointerEventData& e) { seen.push_back(fmt::format("press {} {}", e.position.x, e.position.y)); });
  button->AddReleaseListener([&](const PointerEventData& e) { seen.push_back(fmt::format("release {} {}", e.position.x, e.position.y)); });
  button->AddClickListener([&] { seen.push_back("click"); });

  // Pressed on the button, released off it: no click.
  input.frames.push_back({Ev(PointerEventType::Press, 600, 350)});
  // The release sits in its own frame so that the pressed state can be checked between the two
  // steps.
  input.frames.push_back({Ev(PointerEventType::Release, 100, 100)});
  world.Step(1 / 60.f);
  EXPECT_TRUE(button->isPressed());
  world.Step(1 / 60.f);
  // The release is reported with the pointer at (100, 100), far outside the button: it goes to the
  // button that took the press, and only the click depends on where the pointer ends up.
  EXPECT_EQ(seen, (std::vector<std::string>{"press 600 350", "release 100 100"}));

  seen.clear();
  Click(world, input, 650, 370);
  // The click comes after the release notification, so a release listener runs before any click
  // handler.
  EXPECT_EQ(seen, (std::vector<std::string>{"press 650 370", "release 650 370", "click"}));

  seen.clear();
  // Turning this off silences the press and release listeners too, not just the click.
  button->interactable = false;
  Click(world, input, 650, 370);
  EXPECT_TRUE(seen.empty());
  // The one Ping comes from the complete click in the middle of the test. The press that was
  // released elsewhere and the click on the disabled button add nothing.
  EXPECT_EQ(world.Find("Menu")->GetComponent<CallRecorder>()->calls.size(), 1u);
}

// Two overlapping widgets, the later sibling on top, each with an event trigger.
struct Overlap {
  World world;
  PointerScript input;
  std::vector<std::string> log;
  EventTrigger* bottom = nullptr;
  EventTrigger* top = nullptr;

  // The listeners made in Widget capture this, so an Overlap must stay where it was built; copying
  // or moving it would leave them writing to the old log.
  Overlap() {
    world.SetInputSource(&input);
    GameObject* canvas = world.CreateObject("Canvas");
    canvas->AddComponent<Canvas>();
    // Creation order decides the stacking: Top is made second, becomes the later sibling and so
    // covers Bottom where they overlap. Swapping these two lines would reverse the expected logs.
    bottom = Widget(canvas, "Bottom", {-50, 0});
    top = Widget(canvas, "Top", {50, 0});
  }
  // Builds a 200 x 100 widget whose centre is pos away from the canvas centre. At -50 the centre
  // is x 590, which gives Bottom its 490 to 690 span.
  EventTrigger* Widget(GameObject* canvas, const char* name, Vec2 pos) {
    GameObject* o = world.CreateObject(name, canvas);
    auto& rt = RectTransform::Of(*o);
    rt.anchoredPosition = pos;
    rt.sizeDelta = {200, 100};
    // The image is what the pointer hits; a test below switches off its raycastTarget to let
    // presses pass through the widget.
    o->AddComponent<UIImage>();
    auto* t = o->AddComponent<EventTrigger>();
    // A copy of the name, which each listener then captures by value along with its type. The
    // listeners run long after this function and its loop variable are gone.
    std::string n = name;
    // PointerClick is left out, so the logs show no click entry even where press and release land
    // on the same widget.
    for (auto type : {EventTriggerType::PointerDown, EventTriggerType::Drag, EventTriggerType::PointerUp})
      t->AddListener(type, [this, n, type](PointerEventData& e) {
        log.push_back(fmt::format("{} {} {} {} #{}", n, EnumName(type), e.position.x, e.position.y, e.pointerId));
      });
    return t;
  }
};

TEST(EventTriggerTest, PressDragReleaseReachTheTopWidgetUnderThePointer) {
  Overlap ui;
  // Bottom spans x 490..690, top spans 590..790 (both y 310..410); 640 is in both.
  ui.input.frames.push_back({Ev(PointerEventType::Press, 640, 360)});
  // x 700 is past Bottom's right edge at 690 and still inside Top.
  ui.input.frames.push_back({Ev(PointerEventType::Drag, 700, 380)});
  // Dragged off every widget: the press's widget still gets the drag and release.
  ui.input.frames.push_back({Ev(PointerEventType::Drag, 300, 100), Ev(PointerEventType::Release, 300, 100)});
  // Three steps yield four log entries, since the last frame holds both a drag and a release.
  for (int i = 0; i < 3; ++i) ui.world.Step(1 / 60.f);
  EXPECT_EQ(ui.log, (std::vector<std::string>{"Top PointerDown 640 360 #-1", "Top Drag 700 380 #-1",
                                              "Top Drag 300 100 #-1", "Top PointerUp 300 100 #-1"}));

  ui.log.clear();
  // x 520 lies left of Top's edge at 590, so only Bottom is under the pointer. Both events share a
  // frame and are still delivered in order within a single step.
  ui.input.frames.push_back({Ev(PointerEventType::Press, 520, 330), Ev(PointerEventType::Release, 520, 330)});
  ui.world.Step(1 / 60.f);
  EXPECT_EQ(ui.log, (std::vector<std::string>{"Bottom PointerDown 520 330 #-1", "Bottom PointerUp 520 330 #-1"}));

  // Hiding the top widget lets the press through to the one beneath.
  ui.log.clear();
  ui.top->gameObject().SetActive(false);
  ui.input.frames.push_back({Ev(PointerEventType::Press, 640, 360), Ev(PointerEventType::Release, 640, 360)});
  ui.world.Step(1 / 60.f);
  EXPECT_EQ(ui.log, (std::vector<std::string>{"Bottom PointerDown 640 360 #-1", "Bottom PointerUp 640 360 #-1"}));
}

TEST(EventTriggerTest, EachFingerKeepsItsOwnWidget) {
  Overlap ui;
  ui.input.frames.push_back({Ev(PointerEventType::Press, 500, 360, 0), Ev(PointerEventType::Press, 780, 360, 1)});
  // The fingers swap sides: finger 0 drags to x 780, which is over Top, and finger 1 lifts at x
  // 500, over Bottom. If events were routed by position instead of by pointer id, the two names in
  // the expected log would be exchanged.
  ui.input.frames.push_back({Ev(PointerEventType::Drag, 780, 320, 0), Ev(PointerEventType::Release, 500, 320, 1)});
  ui.world.Step(1 / 60.f);
  ui.world.Step(1 / 60.f);
  EXPECT_EQ(ui.log, (std::vector<std::string>{"Bottom PointerDown 500 360 #0", "Top PointerDown 780 360 #1",
                                              "Bottom Drag 780 320 #0", "Top PointerUp 500 320 #1"}));
  // Finger 0 is still down, so its widget is remembered; finger 1 was released in the last frame,
  // which cleared its entry.
  EXPECT_EQ(ui.world.Module<UISystem>().PressedWidget(0), &ui.bottom->gameObject());
  EXPECT_EQ(ui.world.Module<UISystem>().PressedWidget(1), nullptr);
}

TEST(EventTriggerTest, NonRaycastTargetsLetThePointerThrough) {
  Overlap ui;
  ui.top->GetComponent<UIImage>()->raycastTarget = false;
  ui.input.frames.push_back({Ev(PointerEventType::Press, 640, 360)});
  ui.world.Step(1 / 60.f);
  ASSERT_EQ(ui.log.size(), 1u);
  EXPECT_EQ(ui.log[0], "Bottom PointerDown 640 360 #-1");
  // Still true with Top ignored, because Bottom also covers this point. The point (10, 10) is
  // outside both widgets.
  EXPECT_TRUE(ui.world.Module<UISystem>().IsOverWidget({640, 360}));
  EXPECT_FALSE(ui.world.Module<UISystem>().IsOverWidget({10, 10}));
}

TEST(EventTriggerTest, SceneWiredEntriesRun) {
  World world;
  PointerScript input;
  world.SetInputSource(&input);
  // Gas has no position or RectTransform in the file, yet a click at the screen centre reaches it.
  // Each trigger entry has its own callback list, so the press records 1 and the release records
  // 0.
  Result<void> r = world.LoadSceneJson("Pedals", R"({"objects": [
    {"name": "Car", "components": [{"type": "CallRecorder"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Gas", "components": [{"type": "UIImage"}, {"type": "EventTrigger", "fields": {"triggers": [
        {"eventID": "PointerDown", "callback": [{"object": "Car", "component": "CallRecorder", "operation": "Select", "argument": 1}]},
        {"eventID": "PointerUp", "callback": [{"object": "Car", "component": "CallRecorder", "operation": "Select", "argument": 0}]}]}}]}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  Click(world, input, 640, 360);
  EXPECT_EQ(world.Find("Car")->GetComponent<CallRecorder>()->calls, (std::vector<std::string>{"Select 1", "Select 0"}));
}

// Loads single entries directly, without a scene around them, and compares the whole error text.
// Any change of wording has to be made here as well.
TEST(EventTriggerTest, BadEntriesKeepTheirWording) {
  // Shared by two cases: a value that is not an object, and an object that has no "eventID".
  const char* kNotAnEntry =
      R"(expected an entry {"eventID": "PointerDown" | "Drag" | "PointerUp" | "PointerClick", "callback": [calls]})";
  struct Case {
    const char* json;
    // An empty message marks a case that must load, since error() is compared with it either way.
    // That is how the "comment" key is shown to be accepted while another unknown key, "when", is
    // refused.
    std::string message;
  };
  const std::vector<Case> cases = {
      {"3", kNotAnEntry},
      {R"({"callback": []})", kNotAnEntry},
      {R"({"eventID": "Drag", "when": 1})", "unknown entry key 'when'"},
      {R"({"eventID": "Hover"})", "unknown value 'Hover' (one of: PointerDown, Drag, PointerUp, PointerClick)"},
      {R"({"eventID": "Drag", "callback": 3})", "expected an array, got an integer"},
      {R"({"eventID": "Drag", "comment": "held"})", ""},
  };
  World world;
  for (const Case& c : cases) {
    LoadContext ctx(world, "t.json");
    EventTriggerEntry e;
    EXPECT_EQ(FieldTraits<EventTriggerEntry>::Load(e, Json::parse(c.json), ctx).error(), c.message) << c.json;
  }
  LoadContext ctx(world, "t.json");
  EventTriggerEntry e;
  // Without a "callback" key the entry still loads, so only "eventID" is required.
  ASSERT_TRUE(FieldTraits<EventTriggerEntry>::Load(e, Json::parse(R"({"eventID": "PointerClick"})"), ctx).ok());
  EXPECT_EQ(e.eventID, EventTriggerType::PointerClick);
}

TEST(ToggleTest, ChangesNotifyListenersAndWiredCalls) {
  World world;
  PointerScript input;
  world.SetInputSource(&input);
  // The wired Sound call has no argument, and the toggle supplies its new value instead of the
  // default a button would use. The check image is not a raycast target, so it does not take the
  // click from the toggle it is drawn over.
  Result<void> r = world.LoadSceneJson("Settings", R"({"objects": [
    {"name": "Audio", "components": [{"type": "CallRecorder"}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "SoundToggle", "components": [{"type": "UIImage"},
        {"type": "Toggle", "fields": {"isOn": true, "graphic": "Canvas/SoundToggle/Check", "onValueChanged": [
          {"object": "Audio", "component": "CallRecorder", "operation": "Sound"}]}}],
       "children": [{"name": "Check", "components": [{"type": "UIImage", "fields": {"raycastTarget": false}}]}]}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* toggle = world.Find("Canvas/SoundToggle")->GetComponent<Toggle>();
  auto* audio = world.Find("Audio")->GetComponent<CallRecorder>();
  GameObject* check = world.Find("Canvas/SoundToggle/Check");
  std::vector<bool> heard;
  toggle->AddListener([&](bool on) { heard.push_back(on); });

  Click(world, input, 640, 360);
  EXPECT_FALSE(toggle->isOn());
  // The object named by "graphic" is switched on and off along with the value.
  EXPECT_FALSE(check->activeSelf());
  Click(world, input, 640, 360);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(check->activeSelf());
  toggle->SetIsOn(true);  // no change: no notification
  // This does change the value, from true to false, but adds no third entry to either record.
  toggle->SetIsOnWithoutNotify(false);
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
  // Only the two clicks appear here: loading the scene with isOn set to true does not run the
  // wired call.
  EXPECT_EQ(audio->calls, (std::vector<std::string>{"Sound off", "Sound on"}));
}

TEST(RectTransformTest, CornersFollowAnchorsPivotRotationAndCanvasScale) {
  // The expected corners are screen pixels, while positions and sizes are in layout units. For the
  // stretched case the width is 400 - 20 = 380 and the centre lies at (200, 275), so the corners
  // are (10, 250) and (390, 300), doubled to (20, 500) and (780, 600).
  struct Case {
    const char* what;
    Vec2 anchorMin, anchorMax, anchoredPosition, sizeDelta, pivot;
    float rotationZ;
    Vec2 screenSize;
    Vec2 expectLowerLeft, expectUpperRight;
  };
  // A 400 x 300 reference layout on an 800 x 600 screen: everything doubles.
  const std::vector<Case> cases = {
      {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {0.5f, 0.5f}, 0, {800, 600}, {300, 250}, {500, 350}},
      {"lower-left corner, pivot at its corner", {0, 0}, {0, 0}, {10, 20}, {100, 50}, {0, 0}, 0, {800, 600}, {20, 40}, {220, 140}},
      {"stretched along the top", {0, 1}, {1, 1}, {0, -25}, {-20, 50}, {0.5f, 0.5f}, 0, {800, 600}, {20, 500}, {780, 600}},
      {"turned a quarter", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {0.5f, 0.5f}, 90, {800, 600}, {450, 200}, {350, 400}},
      {"wider screen, matched by width", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {0.5f, 0.5f}, 0, {1200, 600}, {450, 225}, {750, 375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    world.Module<GraphicsWorld>().screen().ReportSize(static_cast<int>(c.screenSize.x), static_cast<int>(c.screenSize.y));
    GameObject* canvasObj = world.CreateObject("Canvas");
    auto* canvas = canvasObj->AddComponent<Canvas>();
    canvas->scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    // The scale follows the width: 800 / 400 = 2, and 1200 / 400 = 3 for the wider screen,
    // although its height only doubles. There the half size of 50 x 25 becomes 150 x 75 around
    // (600, 300).
    canvas->referenceResolution = {400, 300};
    GameObject* w = world.CreateObject("Widget", canvasObj);
    auto& rt = RectTransform::Of(*w);
    rt.anchorMin = c.anchorMin;
    rt.anchorMax = c.anchorMax;
    rt.anchoredPosition = c.anchoredPosition;
    rt.sizeDelta = c.sizeDelta;
    rt.pivot = c.pivot;
    w->transform().SetLocalEulerAngles({0, 0, c.rotationZ});
    // Corners 0 and 2 are the lower left and upper right of the widget itself and turn with it.
    // After a quarter turn the offset (-100, -50) from the centre becomes (50, -100), so the
    // "lower left" is at (450, 200), to the right of the "upper right".
    auto corners = rt.GetWorldCorners();
    Vec2 ll = RectTransformUtility::WorldToScreenPoint(nullptr, corners[0]);
    Vec2 ur = RectTransformUtility::WorldToScreenPoint(nullptr, corners[2]);
    EXPECT_NEAR(ll.x, c.expectLowerLeft.x, 1e-2f);
    EXPECT_NEAR(ll.y, c.expectLowerLeft.y, 1e-2f);
    EXPECT_NEAR(ur.x, c.expectUpperRight.x, 1e-2f);
    EXPECT_NEAR(ur.y, c.expectUpperRight.y, 1e-2f);
    // Working out the corners must leave the rotation set above untouched.
    EXPECT_NEAR(w->transform().localEulerAngles().z, c.rotationZ, 1e-3f);
  }
}

TEST(RectTransformTest, MovingTheTransformInCodeMovesTheWidget) {
  World world;
  GameObject* canvasObj = world.CreateObject("Canvas");
  canvasObj->AddComponent<Canvas>();
  GameObject* knob = world.CreateObject("Knob", canvasObj);
  auto& rt = RectTransform::Of(*knob);
  // Settles the widget first, so that the position set next counts as a move made in code. The
  // step then carries it back into anchoredPosition.
  rt.Layout();
  knob->transform().SetLocalPosition({30, -40, 0});
  world.Step(1 / 60.f);
  EXPECT_EQ(rt.anchoredPosition, (Vec2{30, -40}));
  rt.anchoredPosition = {5, 5};
  // The other direction needs no step: Layout alone pushes anchoredPosition into the transform.
  // The world position is the screen centre (640, 360) plus (5, 5).
  rt.Layout();
  EXPECT_EQ(knob->transform().localPosition(), (Vec3{5, 5, 0}));
  EXPECT_EQ(knob->transform().position(), (Vec3{645, 365, 0}));
}

// The frame's layout lays each widget out once, parents first; what it leaves must be what a
// widget's own layout (its parents again, then itself) gives, and changes made between frames
// (a parent resized in code, a widget added or moved to another parent) show on the next one.
TEST(RectTransformTest, FrameLayoutOfNestedWidgetsFollowsChangesBetweenFrames) {
  World world;
  world.Module<GraphicsWorld>().screen().ReportSize(800, 600);
  GameObject* canvasObj = world.CreateObject("Canvas");
  canvasObj->AddComponent<Canvas>();
  // Five levels, each stretched inside its parent less a margin and pushed off centre.
  std::vector<GameObject*> chain;
  GameObject* parent = canvasObj;
  for (int i = 0; i < 5; ++i) {
    GameObject* o = world.CreateObject("Level" + std::to_string(i), parent);
    auto& rt = RectTransform::Of(*o);
    // The anchors differ per level so that each depends on its parent's size. Level0 is 800 - 20
    // by 600 - 10, or 780 x 590; Level1 spans 0.9 of that width less 20, which is 682, and 0.95 of
    // the height less 10, which is 550.5.
    rt.anchorMin = {0.1f * i, 0};
    rt.anchorMax = {1, 1 - 0.05f * i};
    rt.sizeDelta = {-20, -10};
    rt.anchoredPosition = {3.0f + i, -2.0f};
    chain.push_back(o);
    parent = o;
  }
  // Fills the lower left quarter of each axis, 200 x 150 pixels, and serves later as the new
  // parent for the deepest level.
  GameObject* side = world.CreateObject("Side", canvasObj);
  auto& sideRt = RectTransform::Of(*side);
  sideRt.anchorMin = {0, 0};
  sideRt.anchorMax = {0.25f, 0.25f};
  sideRt.sizeDelta = {0, 0};

  auto positions = [&] {
    std::vector<Vec3> out;
    for (GameObject* o : chain) out.push_back(o->transform().position());
    return out;
  };
  auto laidOutAlone = [&](GameObject* o) {
    o->GetComponent<RectTransform>()->Layout();
    return o->transform().position();
  };
  // The frame's positions must be copied first, because laying a widget out alone writes to the
  // same transforms. The comparison is exact, so both ways have to give identical floats.
  auto expectFrameEqualsAlone = [&](const char* when) {
    SCOPED_TRACE(when);
    std::vector<Vec3> frame = positions();
    for (size_t i = 0; i < chain.size(); ++i) EXPECT_EQ(laidOutAlone(chain[i]), frame[i]) << chain[i]->name();
  };

  world.Step(1 / 60.f);
  std::vector<Vec3> first = positions();
  expectFrameEqualsAlone("first frame");

  // A parent resized in code: the children below it move on the next frame.
  chain[1]->GetComponent<RectTransform>()->sizeDelta = {-120, -60};
  world.Step(1 / 60.f);
  std::vector<Vec3> resized = positions();
  EXPECT_EQ(resized[0], first[0]);
  // Starts at 2 because a size change leaves the resized widget's own pivot in place. Level2 is
  // anchored around 0.6 of its parent's width, a tenth right of the centre, so narrowing Level1
  // from 682 to 582 shifts it 10 to the left.
  for (size_t i = 2; i < chain.size(); ++i) EXPECT_NE(resized[i], first[i]) << chain[i]->name();
  expectFrameEqualsAlone("after a resize");

  // A widget added under the deepest one is laid out on the next frame.
  GameObject* added = world.CreateObject("Added", chain.back());
  auto& addedRt = RectTransform::Of(*added);
  addedRt.anchorMin = addedRt.anchorMax = {1, 1};
  // Unlike the knob above, this widget has not been laid out yet, so the zero is not taken as a
  // move made in code. The step places it at its anchors, the parent's upper right corner.
  added->transform().SetLocalPosition({0, 0, 0});
  world.Step(1 / 60.f);
  Rect deepest = chain.back()->GetComponent<RectTransform>()->rect();
  EXPECT_EQ(added->transform().localPosition(), (Vec3{deepest.xMax(), deepest.yMax(), 0}));

  // The deepest widget moved to another parent takes that parent's rectangle next frame.
  chain.back()->transform().SetParent(&side->transform(), false);
  world.Step(1 / 60.f);
  Vec3 moved = chain.back()->transform().position();
  EXPECT_EQ(laidOutAlone(chain.back()), moved);
  // Anchored at 0.4 to 1 across and 0 to 0.8 up, the widget centres near (147, 58) inside the 200
  // x 150 parent. A position left over from the old chain would lie beyond these limits.
  EXPECT_LT(moved.x, 800 * 0.25f);
  EXPECT_LT(moved.y, 600 * 0.25f);
}

TEST(UIImageTest, FillAmountStaysWithinZeroAndOne) {
  World world;
  GameObject* canvasObj = world.CreateObject("Canvas");
  canvasObj->AddComponent<Canvas>();
  auto* img = world.CreateObject("Gauge", canvasObj)->AddComponent<UIImage>();
  // Pairs of the amount set and the amount read back; values outside the range land on the nearer
  // end, and the ends themselves are kept.
  const std::vector<std::pair<float, float>> cases = {{0.25f, 0.25f}, {-1, 0}, {3, 1}, {1, 1}, {0, 0}};
  for (auto [in, out] : cases) {
    img->SetFillAmount(in);
    EXPECT_EQ(img->fillAmount(), out) << in;
  }
  // A widget's own material: its texture offset moves only this image.
  auto* other = world.CreateObject("Other", canvasObj)->AddComponent<UIImage>();
  img->material()->SetMainTextureOffset({0.5f, 0});
  EXPECT_EQ(other->material()->mainTextureOffset(), (Vec2{0, 0}));
}

TEST(UIImageTest, SceneFileSpritesTextAndClampedFill) {
  World world;
  // The inner "type" is a field of the image, apart from the "type" that names the component. The
  // fill of 1.5 shows that values from a file are clamped just like those passed to SetFillAmount.
  Result<void> r = world.LoadSceneJson("Hud", R"({"objects": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"name": "Timer", "components": [{"type": "UIImage", "fields": {"sprite": {"texture": "Atlas", "rect": [0, 0, 64, 64]},
       "type": "Filled", "fillAmount": 1.5, "color": [1, 0, 0, 0.5]}}]},
    {"name": "Label", "components": [{"type": "UIText", "fields": {"text": "Level 3", "fontSize": 24, "alignment": "MiddleCenter"}}]}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* img = world.Find("Canvas/Timer")->GetComponent<UIImage>();
  EXPECT_EQ(img->type, ImageType::Filled);
  EXPECT_EQ(img->fillAmount(), 1);
  EXPECT_EQ(img->sprite.texture->name(), "Atlas");
  EXPECT_EQ(img->sprite.rect, (Rect{0, 0, 64, 64}));
  auto* text = world.Find("Canvas/Label")->GetComponent<UIText>();
  EXPECT_EQ(text->text, "Level 3");
  EXPECT_EQ(text->alignment, TextAnchor::MiddleCenter);
  // Every graphic has a rectangle and is listed in drawing order.
  auto order = world.Module<UISystem>().GraphicsInDrawOrder();
  // Must stop the test on a mismatch, since the next line indexes the list. Timer comes first as
  // the earlier sibling.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(&order[0]->gameObject(), world.Find("Canvas/Timer"));
  // The file gives Label only a UIText, so its rectangle was added along with the text.
  EXPECT_NE(world.Find("Canvas/Label")->GetComponent<RectTransform>(), nullptr);
}

}  // namespace
}  // namespace kerb
