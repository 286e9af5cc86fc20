// The driver controls of a driving level: the on-screen buttons' operations, the steering
// wheel and tilt schemes, brake lights and reverse alarm, plus keyboard and game controller
// (which call the same operations as the buttons), feeding CarController::Move every frame.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/Sprite.h"

namespace kerb {

class AudioSource;
class CarController;
class SteeringWheel;
class UIImage;

class CarInput : public Component {
  KERB_COMPONENT(CarInput)
 public:
  Ref<CarController> carController;
  Ref<SteeringWheel> SW;
  float SteerInput = 0;
  float ThrottleInput = 0;
  float BrakeInput = 0;
  float HandBrakeInput = 0;
  bool started = false;
  Sprite ReverseSprite_D;
  Sprite ReverseSprite_R;
  Ref<UIImage> ReverseTarget;
  Ref<GameObject> helperArrow;
  Ref<AudioSource> reverseAlarm;
  bool isReverseTemp = false;
  Ref<GameObject> arrowControlls;
  Ref<GameObject> steeringWheelControll;
  int controllType = 0;
  Vec3 zeroAc;
  Vec3 curAc;
  float accelSensibility = 10;
  float accelSmooth = 0.5f;
  float GetAxisH = 0;
  bool ReverseGear = false;
  // Keyboard and game controller beside the on-screen controls.
  bool deviceControls = true;
  // The panel shown only in the tilt scheme (its calibration button); optional.
  Ref<GameObject> tiltControll;

  // Told of every control operation as it is called, whichever device called it (a recorder
  // listens here): the operation's name, its argument (1/0 for a press flag, the steering value
  // for "SteerValue") and whether this frame's Move has already happened. The wheel and tilt
  // schemes report their steering as "SteerValue" when it changes.
  std::function<void(std::string_view op, float arg, bool afterMove)> operationListener;
  // Sets the steering as the wheel or tilt would (a replay of those schemes).
  void SteerValue(float value);

  static void Reflect(ClassBuilder<CarInput>& c);

  // ----- what the on-screen controls call (before the vehicle is found they are remembered
  // and replayed in order once it is, so a pedal held from the level's start is not lost) -----
  void Throttle();
  void ThrottleRalease();
  void Brake(bool press);
  void HandBrake(bool press);
  void ToggleReverse();
  void ToggleHelper();
  void Steer(bool left);
  void SteerRelease();
  void ResetAxes();
  // Lets go of every button and forgets what the keyboard and controller held, so keys that are
  // still down press their buttons again on the next frame (a new driver taking the wheel).
  void ReleaseAll();

  void OnStart() override;
  void OnFrame() override;

 private:
  Routine StartUp();
  CarController* FindVehicle() const;
  void ReadDevices();

  // What the keyboard and controller held on the last frame, so that only changes call
  // operations and a script or autopilot driving the buttons is never overridden.
  // An operation called before start-up, to be replayed once the vehicle is found.
  enum class Op { Throttle, ThrottleRalease, Brake, HandBrake, ToggleReverse, ToggleHelper, Steer, SteerRelease, ResetAxes };
  struct PendingOp {
    Op op;
    bool arg = false;
    Vec3 reading;  // ResetAxes: the tilt when the button was pressed
  };
  // True (and the call remembered) while the vehicle is not found yet.
  bool Defer(Op op, bool arg = false);
  void Tell(std::string_view op, float arg = 0);
  uint64_t movedFrame_ = ~uint64_t{0};
  float toldSteer_ = 0;
  void ReplayPending();
  std::vector<PendingOp> pending_;
  // A player tapping away while no vehicle ever turns up keeps only the latest calls.
  static constexpr size_t kMaxPending = 64;

  static constexpr float kAxisPress = 0.5f;
  static constexpr float kAxisRelease = 0.3f;
  bool throttleHeld_ = false, brakeHeld_ = false, handbrakeHeld_ = false;
  int steerHeld_ = 0;
};

}  // namespace kerb
