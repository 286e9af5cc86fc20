// Driver controls: start-up, the button operations and their rules, schemes, tilt, the
// keyboard and controller bindings, and ControllSelection.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "VehicleTestScene.h"
#include "engine/base/Json.h"
#include "engine/core/ScriptedInput.h"
#include "engine/store/ProgressStore.h"
#include "game/vehicle/CarInput.h"
#include "game/vehicle/ControllSelection.h"
#include "game/vehicle/SteeringWheel.h"

namespace kerb::test {
namespace {

// The devices of a test: keys held, axes, the tilt sensor.
class TestDevices : public InputSource {
 public:
  // Entries stay in force from frame to frame. To let a key go, a test sets it to false, so that
  // the release is reported too.
  std::map<std::string, bool> keys;
  std::map<std::string, float> axes;
  // No sideways tilt until a test sets some.
  Vec3 acceleration{0, 0, -1};
  // Passes on only what the test has named, so a key or axis that was not mentioned is left as the
  // input state has it.
  void Poll(World&, InputState& s) override {
    for (auto& [k, down] : keys) s.SetKey(k, down);
    for (auto& [a, v] : axes) s.SetAxis(a, v);
    s.SetAcceleration(acceleration);
  }
};

// A drivable car with its control panel, both steering panels and a helper arrow, all wired as
// CarInput expects. By default the constructor also runs the frames that CarInput needs to find
// the car; pass start = false to act before that.
struct Level {
  World world;
  TestDevices devices;
  TestCar car;
  CarInput* input = nullptr;
  GameObject* arrows = nullptr;
  GameObject* wheelPanel = nullptr;
  GameObject* helper = nullptr;
  SteeringWheel* wheel = nullptr;

  // `taggedPartFirst`: an object tagged "Player" without a drive model comes before the car.
  explicit Level(int controll = -1, bool start = true, bool taggedPartFirst = false) {
    world.LoadSceneJson("MainLevel", R"({"objects": []})");
    world.SetInputSource(&devices);
    // Has to be stored before CarInput starts and reads it. A negative value leaves the setting
    // unwritten, as on a first run.
    if (controll >= 0) world.store().SetInt("Controll", controll);
    MakeGround(world);
    if (taggedPartFirst) world.CreateObject("Cabin")->SetTag("Player");
    car = MakeTestCar(world);
    // With the default limit of 0, traction control would take torque away at the slightest slip
    // and the driving tests would barely move.
    car.car->m_SlipLimit = 0.3f;
    GameObject* panel = world.CreateObject("Controls");
    input = panel->AddComponent<CarInput>();
    arrows = world.CreateObject("Arrows", panel);
    wheelPanel = world.CreateObject("WheelPanel", panel);
    wheel = wheelPanel->AddComponent<SteeringWheel>();
    input->arrowControlls = arrows;
    input->steeringWheelControll = wheelPanel;
    input->SW = wheel;
    helper = world.CreateObject("Arrow");
    // The arrow is not handed to CarInput as a field; its tag is what marks it as the helper.
    helper->SetTag("Helper");
    if (start) Start();
  }
  void Start() {
    // Up to two thirds of a second, twice the time the search takes. It gives up quietly, so a
    // test that depends on the car checks started itself.
    for (int i = 0; i < 40 && !input->started; ++i) world.Step(1.0f / 60.0f);
  }
  void Frames(int n) { StepFrames(world, n); }
  float ForwardSpeed() { return Dot(car.body->velocity(), car.root->transform().forward()); }
};

TEST(CarInputTest, FindsTheVehicleAfterAThirdOfASecond) {
  Level l(-1, false);
  int frames = 0;
  while (!l.input->started && frames < 60) {
    l.world.Step(1.0f / 60.0f);
    ++frames;
  }
  EXPECT_TRUE(l.input->started);
  // 0.33 s is about 20 frames; the tolerance allows three either way.
  EXPECT_NEAR(frames / 60.0f, 0.33f, 0.05f);
  EXPECT_EQ(l.input->carController.get(), l.car.car);
  EXPECT_EQ(l.input->reverseAlarm.get(), l.car.alarm);
  // Finding the car also hides the helper, which begins as an active object.
  EXPECT_FALSE(l.helper->activeSelf());
}

// Buttons pressed (and let go) before start-up has found the vehicle: nothing reaches the
// vehicle then, and once it is found the calls take effect in the order they were made.
TEST(CarInputTest, OperationsBeforeStartUpTakeEffectOnceTheVehicleIsFound) {
  // The press to make before start-up, and the state expected once the car has been found.
  struct Case {
    const char* name;
    std::function<void(CarInput&)> press;
    float throttle, brake, handbrake, steer;
    bool reverseGear, reverseTemp, alarm, brakeLights, helperShown;
  };
  // Order matters for the gear. Reverse and then gas drives backwards: brake -1, with the alarm.
  // Gas and then reverse only notes the gear and keeps the throttle at 1, because a held pedal
  // does not change direction. Brake lights the lamps while HandBrake holds the wheels without
  // them, and Steer(true) is left, -1.
  const std::vector<Case> cases = {
      {"GasHeld", [](CarInput& c) { c.Throttle(); }, 1, 0, 0, 0, false, false, false, false, false},
      {"GasPressedAndLetGo", [](CarInput& c) { c.Throttle(); c.ThrottleRalease(); }, 0, 0, 0, 0, false, false, false, false, false},
      {"ReverseThenGas", [](CarInput& c) { c.ToggleReverse(); c.Throttle(); }, 0, -1, 0, 0, true, true, true, false, false},
      {"GasThenReverse", [](CarInput& c) { c.Throttle(); c.ToggleReverse(); }, 1, 0, 0, 0, true, false, false, false, false},
      {"BrakeHeld", [](CarInput& c) { c.Brake(true); }, 0, 0, 1, 0, false, false, false, true, false},
      {"BrakePressedAndLetGo", [](CarInput& c) { c.Brake(true); c.Brake(false); }, 0, 0, 0, 0, false, false, false, false, false},
      {"HandbrakeAndSteerLeft", [](CarInput& c) { c.HandBrake(true); c.Steer(true); }, 0, 0, 1, -1, false, false, false, false, false},
      {"SteerLetGo", [](CarInput& c) { c.Steer(false); c.SteerRelease(); }, 0, 0, 0, 0, false, false, false, false, false},
      {"Helper", [](CarInput& c) { c.ToggleHelper(); }, 0, 0, 0, 0, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Level l(-1, false);
    l.Frames(6);  // 0.1 s in: the panels are set, the vehicle is not found yet
    EXPECT_FALSE(l.input->started);
    c.press(*l.input);
    // One frame with the press pending, to show that it is held back and not applied early.
    l.Frames(1);
    // Nothing has reached the vehicle yet.
    EXPECT_FLOAT_EQ(l.input->ThrottleInput, 0);
    EXPECT_FLOAT_EQ(l.input->HandBrakeInput, 0);
    EXPECT_FALSE(l.input->ReverseGear);
    EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 0);
    EXPECT_FALSE(l.car.alarm->isPlaying());
    // 6 + 1 + 53 frames make one second, well past the search time, so the remembered calls have
    // been replayed.
    l.Frames(53);  // 1.0 s
    EXPECT_TRUE(l.input->started);
    EXPECT_FLOAT_EQ(l.input->ThrottleInput, c.throttle);
    EXPECT_FLOAT_EQ(l.input->BrakeInput, c.brake);
    EXPECT_FLOAT_EQ(l.input->HandBrakeInput, c.handbrake);
    EXPECT_FLOAT_EQ(l.input->SteerInput, c.steer);
    EXPECT_EQ(l.input->ReverseGear, c.reverseGear);
    EXPECT_EQ(l.input->isReverseTemp, c.reverseTemp);
    EXPECT_EQ(l.car.alarm->isPlaying(), c.alarm);
    EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, c.brakeLights ? 1.0f : 0.0f);
    EXPECT_EQ(l.helper->activeSelf(), c.helperShown);
  }
}

TEST(CarInputTest, AGasPedalHeldFromTheStartDrivesOff) {
  Level l(-1, false);
  l.Frames(6);
  l.input->Throttle();
  // 6 + 54 frames reach one second. The pedal was pressed once, at 0.1 s, and nothing presses it
  // again.
  l.Frames(54);
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 1);
  l.Frames(60);
  EXPECT_GT(l.ForwardSpeed(), 0.5f);
}

TEST(CarInputTest, CalibrationBeforeStartUpKeepsThePostureOfThePress) {
  Level l(2, false);
  l.devices.acceleration = {0.1f, 0, -1};
  l.Frames(6);
  // The reading has to be taken at the press and kept with the call. Reading the sensor at replay
  // would calibrate to 0.3 instead of 0.1.
  l.input->ResetAxes();
  l.devices.acceleration = {0.3f, 0, -1};  // tilted further after the press
  l.Start();
  ASSERT_TRUE(l.input->started);
  EXPECT_EQ(l.input->zeroAc, (Vec3{0.1f, 0, -1}));
  l.Frames(120);
  // 0.3 - 0.1 leaves 0.2 g. The axis grows by 10 per g, so this would be 2 and is clamped to 1.
  EXPECT_NEAR(l.input->GetAxisH, 1.0f, 1e-3f);  // 0.2 g from the calibrated posture
}

TEST(CarInputTest, FindsTheDriveModelAmongPlayerTaggedParts) {
  // A part tagged like the vehicle, made before it, has no drive model: it is passed over.
  Level l(-1, false, true);
  // Makes sure that the part really is the first match; otherwise the test would pass without
  // having to skip it.
  ASSERT_EQ(l.world.FindWithTag("Player")->name(), "Cabin");
  l.Start();
  ASSERT_TRUE(l.input->started);
  EXPECT_EQ(l.input->carController.get(), l.car.car);
}

TEST(CarInputTest, AVehiclePlacedLateGetsItsControlsThen) {
  Level l(-1, false);
  // An inactive car is not found, so CarInput has to keep searching past the usual third of a
  // second.
  l.car.root->SetActive(false);
  l.Frames(60);
  EXPECT_FALSE(l.input->started);
  l.input->Throttle();  // nothing to drive yet: remembered, no failure
  l.input->Brake(true);
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 0);
  EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 0);
  l.car.root->SetActive(true);
  // The search repeats often enough to notice the car within 7 frames, about 0.12 s, and the
  // remembered calls are replayed at once.
  l.Frames(7);
  ASSERT_TRUE(l.input->started);
  EXPECT_EQ(l.input->carController.get(), l.car.car);
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 1);
  EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 1);
  // From here on calls act directly and are no longer queued.
  l.input->ThrottleRalease();
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 0);
}

TEST(CarInputTest, OperationsAreCallableByNameAsWiredButtonsAndScriptsCallThem) {
  Level l;
  struct Call {
    const char* operation;
    const char* argument;  // JSON, or null for none
  };
  const std::vector<Call> calls = {{"Throttle", nullptr}, {"Steer", "true"}, {"Brake", "true"}};
  for (const Call& c : calls) {
    // An operation without an argument gets a null pointer, which is not the same as being given a
    // JSON null.
    Json arg = c.argument ? Json::parse(c.argument) : Json();
    EXPECT_EQ(CallOperation(l.world, "Controls", "CarInput", c.operation, c.argument ? &arg : nullptr).error(), "") << c.operation;
  }
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 1);
  EXPECT_FLOAT_EQ(l.input->SteerInput, -1);
  EXPECT_FLOAT_EQ(l.input->HandBrakeInput, 1);
  // An unknown operation comes back as a failed result, so a wrongly wired button can be reported.
  EXPECT_FALSE(CallOperation(l.world, "Controls", "CarInput", "Nitro", nullptr).ok());
}

TEST(CarInputTest, ThrottleReverseToggleSequence) {
  Level l;
  l.car.car->ReverseTorque = 600;  // a vehicle's tuning; the default 140 takes long to turn a car round
  l.input->Throttle();
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 1);
  EXPECT_FLOAT_EQ(l.input->BrakeInput, 0);
  l.Frames(60);
  // Direction is decided at the press, not by the gear switch. Reversing under a held pedal would
  // throw a moving car into reverse torque.
  l.input->ToggleReverse();  // while held: the inputs stay, the car keeps going forward
  EXPECT_TRUE(l.input->ReverseGear);
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 1);
  float before = l.ForwardSpeed();
  l.Frames(30);
  EXPECT_GT(l.ForwardSpeed(), before);
  EXPECT_FALSE(l.car.alarm->isPlaying());
  // Letting go clears the inputs but not the gear, so the next press goes through the reverse
  // branch: throttle stays 0 and the footbrake becomes -1.
  l.input->ThrottleRalease();
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 0);
  EXPECT_FALSE(l.input->isReverseTemp);
  l.input->Throttle();  // the next press reverses
  EXPECT_FLOAT_EQ(l.input->BrakeInput, -1);
  EXPECT_TRUE(l.input->isReverseTemp);
  l.Frames(1);
  EXPECT_TRUE(l.car.alarm->isPlaying());
  // Five seconds, because the car still rolls forward and the reverse torque must stop it before
  // it can back up.
  l.Frames(300);
  EXPECT_LT(l.ForwardSpeed(), -0.5f);
  // Reverse acts on all four wheels, at the torque set above and without a gear ratio.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(l.car.wheels[i]->motorTorque, -l.car.car->ReverseTorque);
}

TEST(CarInputTest, ReleaseClearsReverseAndStopsTheAlarmInEitherGear) {
  // The same release must end both forms of the pedal, since it does not matter which one the
  // press started.
  for (bool reverse : {false, true}) {
    Level l;
    if (reverse) l.input->ToggleReverse();
    l.input->Throttle();
    l.Frames(2);
    l.input->ThrottleRalease();
    l.Frames(1);
    EXPECT_FALSE(l.input->isReverseTemp);
    EXPECT_FLOAT_EQ(l.input->BrakeInput, 0);
    EXPECT_FALSE(l.car.alarm->isPlaying()) << reverse;
  }
}

TEST(CarInputTest, BrakeHoldsTheRearWheelsAndLightsTheBrakeLights) {
  Level l;
  l.input->Brake(true);
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.input->HandBrakeInput, 1);
  EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 1);
  EXPECT_FLOAT_EQ(l.car.car->backLights[1]->intensity, 1);
  // The lamp material changes along with the lights: 0.4343 when lit and 0.1 when not.
  EXPECT_FLOAT_EQ(l.car.car->carBackLightMaterial->GetFloat("_Intensity"), 0.4343f);
  // Brake works through the handbrake input, so it holds the rear pair with the controller's
  // maximum and leaves the front wheels at 0.
  EXPECT_EQ(l.car.wheels[2]->brakeTorque, kFloatMax);
  EXPECT_FLOAT_EQ(l.car.wheels[0]->brakeTorque, 0);
  l.input->Brake(false);
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 0);
  EXPECT_FLOAT_EQ(l.car.car->carBackLightMaterial->GetFloat("_Intensity"), 0.1f);
  EXPECT_FLOAT_EQ(l.car.wheels[2]->brakeTorque, 0);
  // The handbrake holds the same wheels but must leave the brake lights off.
  l.input->HandBrake(true);
  EXPECT_FLOAT_EQ(l.input->HandBrakeInput, 1);
  EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 0);
}

TEST(CarInputTest, SchemesSwitchPanelsAndSteeringSource) {
  struct Case {
    int controll;
    int type;
    bool arrows, wheel;
    float steerAfterLeftButton;  // with the wheel turned right half way and the device tilted
  };
  // A missing setting and an unknown one such as 7 both steer by buttons. For 7 neither panel is
  // switched, so both stay visible as the scene made them.
  const std::vector<Case> cases = {
      {-1, 0, true, false, -1},  // never written
      {0, 0, true, false, -1},
      {1, 1, false, true, 0.5f},
      {2, 2, false, false, 1},
      {7, 0, true, true, -1},  // other values leave the panels as the scene has them
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controll);
    Level l(c.controll);
    EXPECT_EQ(l.input->controllType, c.type);
    EXPECT_EQ(l.arrows->activeSelf(), c.arrows);
    EXPECT_EQ(l.wheelPanel->activeSelf(), c.wheel);
    // Wheel, tilt and button are all set at once with different results, so the final value shows
    // which source was used: -1 is the button, 0.5 the wheel at 100 of 200 degrees, and 1 the
    // tilt, clamped.
    l.wheel->wheelBeingHeld = true;
    l.wheel->wheelAngle = 100;
    l.devices.acceleration = {0.5f, 0, -1};
    l.input->Steer(true);
    // Long enough for the smoothed tilt to pass full lock.
    l.Frames(90);
    EXPECT_NEAR(l.input->SteerInput, c.steerAfterLeftButton, 1e-3f);
  }
}

TEST(CarInputTest, TiltIsSmoothedAndCalibrated) {
  Level l(2);
  l.devices.acceleration = {0.05f, 0, -1};
  l.Frames(1);
  // One frame of a 0.5 s smoothing moves a thirtieth of the way.
  EXPECT_NEAR(l.input->curAc.x, 0.05f / 30, 1e-4f);
  // After two seconds about 98% of the tilt has come through. At 10 per g, 0.05 g gives close to
  // 0.5.
  l.Frames(120);
  EXPECT_NEAR(l.input->GetAxisH, 0.5f, 0.01f);
  // Calibrating takes the present reading as the new centre and empties the smoothed value, so
  // steering starts again from straight ahead without a drift back.
  l.input->ResetAxes();
  EXPECT_EQ(l.input->zeroAc, (Vec3{0.05f, 0, -1}));
  EXPECT_EQ(l.input->curAc, Vec3{});
  l.Frames(1);
  EXPECT_NEAR(l.input->GetAxisH, 0, 1e-4f);
  l.devices.acceleration = {0.25f, 0, -1};  // 0.2 g from the calibrated posture: past full lock
  l.Frames(120);
  EXPECT_FLOAT_EQ(l.input->SteerInput, 1);
}

// Walks one Level through each device binding in turn. Later checks build on earlier ones: the
// gear switched by R decides what the throttle axis does at the end.
TEST(CarInputTest, KeyboardAndControllerCallTheButtonOperations) {
  Level l;
  l.devices.keys["Up"] = true;
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 1);
  l.devices.keys["Up"] = false;
  l.devices.keys["A"] = true;
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 0);
  EXPECT_FLOAT_EQ(l.input->SteerInput, -1);
  // Key up and stick right arrive in the same frame. The release must not wipe out the new press,
  // so the result is 1 and not 0.
  l.devices.keys["A"] = false;
  l.devices.axes["Horizontal"] = 0.9f;
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.input->SteerInput, 1);
  l.devices.axes["Horizontal"] = 0;
  l.devices.keys["Space"] = true;
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.input->SteerInput, 0);
  EXPECT_FLOAT_EQ(l.input->HandBrakeInput, 1);
  EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 0);  // handbrake: no lights
  l.devices.keys["Space"] = false;
  l.devices.axes["Brake"] = 1;
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.car.car->backLights[0]->intensity, 1);
  l.devices.axes["Brake"] = 0;
  l.devices.keys["R"] = true;
  l.Frames(1);
  EXPECT_TRUE(l.input->ReverseGear);
  l.Frames(5);  // held: one toggle per press
  EXPECT_TRUE(l.input->ReverseGear);
  l.devices.keys["R"] = false;
  // The gear is in reverse by now, so the trigger gives a footbrake of -1 where the Up key gave
  // throttle at the start.
  l.devices.axes["Throttle"] = 1;
  l.Frames(1);
  EXPECT_FLOAT_EQ(l.input->BrakeInput, -1);
  EXPECT_TRUE(l.input->isReverseTemp);
  l.devices.axes["Throttle"] = 0;
  l.Frames(1);
  EXPECT_FALSE(l.input->isReverseTemp);
}

TEST(CarInputTest, AnalogueControlsPressPastHalfAndLetGoBelowAThird) {
  struct Step {
    float trigger, stick;
    float throttle, steer;  // ThrottleInput and SteerInput after the frame
  };
  // An axis acts as a button with two thresholds, so a trembling hand does not switch it on and
  // off. 0.45 does not press from rest and 0.55 does; 0.4 and 0.31 then stay pressed, and 0.29
  // lets go. In the last row 0.45 again does nothing, since the trigger was released in between.
  const std::vector<Step> steps = {
      {0.45f, -0.45f, 0, 0}, {0.55f, -0.55f, 1, -1}, {0.4f, -0.4f, 1, -1},
      {0.31f, -0.31f, 1, -1}, {0.29f, -0.29f, 0, 0},  {0.45f, 0.6f, 0, 1},
  };
  // One Level for all the steps, because the result depends on what the axis did before.
  Level l;
  for (const Step& st : steps) {
    l.devices.axes["Throttle"] = st.trigger;
    l.devices.axes["Horizontal"] = st.stick;
    l.Frames(1);
    EXPECT_FLOAT_EQ(l.input->ThrottleInput, st.throttle) << st.trigger;
    EXPECT_FLOAT_EQ(l.input->SteerInput, st.steer) << st.stick;
  }
}

TEST(CarInputTest, BrakeAndHandbrakeKeysHoldTheWheelsWhileEitherIsDown) {
  struct Step {
    bool brake, handbrake;
    float held;
    float light;
  };
  // Both keys feed a single hold, so letting one go must not free the wheels while the other is
  // down. The lights follow the brake key alone: in the third row the wheels are held and the
  // lights are off.
  const std::vector<Step> steps = {{true, false, 1, 1}, {true, true, 1, 1},   {false, true, 1, 0},
                                   {true, true, 1, 1},  {true, false, 1, 1},  {false, false, 0, 0}};
  Level l;
  for (const Step& st : steps) {
    l.devices.keys["S"] = st.brake;
    l.devices.keys["Space"] = st.handbrake;
    l.Frames(1);
    EXPECT_FLOAT_EQ(l.input->HandBrakeInput, st.held) << st.brake << st.handbrake;
    EXPECT_FLOAT_EQ(l.car.car->backLights[1]->intensity, st.light) << st.brake << st.handbrake;
  }
}

TEST(CarInputTest, AScriptedKeyboardDriveGoesForwardThenBackWithTheAlarm) {
  Level l;
  l.car.car->ReverseTorque = 600;
  ScriptedInput script;
  std::string err;
  ASSERT_EQ(script.Parse(R"({"actions": [
    {"time": 0.1, "key": "W", "state": "press"},
    {"time": 2.0, "key": "W", "state": "release"},
    {"time": 2.0, "key": "Space", "state": "press"},
    {"time": 7.0, "key": "Space", "state": "release"},
    {"time": 7.1, "key": "R", "state": "press"},
    {"time": 7.2, "key": "R", "state": "release"},
    {"time": 7.3, "key": "Up", "state": "press"}
  ]})").error(), "");
  // Takes over from the test devices once the car has been found, so the script's times count from
  // here and not from the start of the level.
  l.world.SetInputSource(&script);
  l.Frames(115);  // about 2 s into the script
  EXPECT_GT(l.ForwardSpeed(), 5.0f);
  EXPECT_FALSE(l.car.alarm->isPlaying());
  // 115 + 260 frames is 6.25 s, while Space is held from 2.0 to 7.0. The car has had over four
  // seconds to stop.
  l.Frames(260);  // the handbrake holds the rear wheels
  EXPECT_LT(std::fabs(l.ForwardSpeed()), 0.3f);
  EXPECT_FALSE(l.input->ReverseGear);
  // Runs to 11.25 s. R goes down at 7.1 and Up at 7.3, which leaves nearly four seconds of
  // reversing.
  l.Frames(300);
  EXPECT_TRUE(l.input->ReverseGear);
  EXPECT_TRUE(l.input->isReverseTemp);
  EXPECT_TRUE(l.car.alarm->isPlaying());
  EXPECT_LT(l.ForwardSpeed(), -1.0f);
}

// A device acts when its state changes. If a resting keyboard or stick sent releases in every
// frame, it would cancel the on-screen buttons at once.
TEST(CarInputTest, DevicesAtRestLeaveTheButtonsAlone) {
  Level l;
  l.input->Throttle();
  l.input->Steer(false);
  l.Frames(10);
  EXPECT_FLOAT_EQ(l.input->ThrottleInput, 1);
  EXPECT_FLOAT_EQ(l.input->SteerInput, 1);
}

TEST(CarInputTest, HelperToggles) {
  // Start-up has already hidden the arrow, so the first toggle shows it.
  Level l;
  EXPECT_FALSE(l.helper->activeSelf());
  l.input->ToggleHelper();
  EXPECT_TRUE(l.helper->activeSelf());
  l.input->ToggleHelper();
  EXPECT_FALSE(l.helper->activeSelf());
}

TEST(CarInputTest, HeldKeyELogsTheInputs) {
  Level l;
  Log::Clear();
  l.devices.keys["E"] = true;
  l.Frames(2);
  // The whole line is pinned, uneven spacing included, as tools or people may search the log for
  // it.
  EXPECT_TRUE(Log::Contains("SteerInput: 0 ThrottleInput : 0BrakeInput: 0 HandBrakeInput : 0 isReverseTemp : False"));
}

TEST(ControllSelectionTest, StoresTheSchemeAndHidesPanels) {
  World world;
  GameObject* menu = world.CreateObject("Menu");
  auto* sel = menu->AddComponent<ControllSelection>();
  GameObject* panel = world.CreateObject("Panel");
  for (int id : {0, 1, 2}) {
    // Writes the same "Controll" setting that CarInput reads when a level starts, which is how a
    // choice in the menu reaches the car.
    sel->SelectControl(id);
    EXPECT_EQ(world.store().GetInt("Controll"), id);
  }
  sel->SetFalse(panel);
  EXPECT_FALSE(panel->activeSelf());
  // A panel that is not set is passed over without failing.
  sel->SetFalse(nullptr);
  // A button wired without an argument is still accepted as a valid call.
  EXPECT_EQ(CallOperation(world, "Menu", "ControllSelection", "SelectControl", nullptr).error(), "");
}

}  // namespace
}  // namespace kerb::test
