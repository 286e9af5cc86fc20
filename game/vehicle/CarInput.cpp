// Driver controls: start-up search for the vehicle, the button operations, tilt and wheel
// steering, and the keyboard and controller bindings.
#include "game/vehicle/CarInput.h"

#include <sstream>

#include "engine/audio/AudioSource.h"
#include "engine/graphics/Light.h"
#include "engine/store/ProgressStore.h"
#include "engine/ui/UIImage.h"
#include "game/state/Keys.h"
#include "game/vehicle/CarController.h"
#include "game/vehicle/SteeringWheel.h"

namespace kerb {

// Turns buttons, keys, analogue controls, tilt or a steering wheel into the input values handed to
// the vehicle's Move once per frame. Operations such as Throttle write those values; OnFrame reads
// the devices first, lets the chosen scheme set the steering, then calls Move. Until the start-up
// routine has found a vehicle, operations that go through Defer are queued, and they are replayed
// in order afterwards.
KERB_REGISTER_COMPONENT(CarInput)

void CarInput::Reflect(ClassBuilder<CarInput>& c) {
  c.Field("carController", &CarInput::carController)
      .Field("SW", &CarInput::SW)
      .Field("ReverseSprite_D", &CarInput::ReverseSprite_D)
      .Field("ReverseSprite_R", &CarInput::ReverseSprite_R)
      .Field("ReverseTarget", &CarInput::ReverseTarget)
      .Field("arrowControlls", &CarInput::arrowControlls)
      .Field("steeringWheelControll", &CarInput::steeringWheelControll)
      .Field("accelSensibility", &CarInput::accelSensibility)
      .Field("accelSmooth", &CarInput::accelSmooth)
      .Field("deviceControls", &CarInput::deviceControls)
      .Field("tiltControll", &CarInput::tiltControll)
      .Operation("Throttle", &CarInput::Throttle)
      .Operation("ThrottleRalease", &CarInput::ThrottleRalease)
      .Operation("Brake", &CarInput::Brake)
      .Operation("HandBrake", &CarInput::HandBrake)
      .Operation("ToggleReverse", &CarInput::ToggleReverse)
      .Operation("ToggleHelper", &CarInput::ToggleHelper)
      .Operation("Steer", &CarInput::Steer)
      .Operation("SteerRelease", &CarInput::SteerRelease)
      .Operation("ResetAxes", &CarInput::ResetAxes)
      .Operation("ReleaseAll", &CarInput::ReleaseAll);
}

void CarInput::OnStart() { StartRoutine(StartUp()); }

Routine CarInput::StartUp() {
  co_await Wait(0.03);
  helperArrow = world().FindWithTag("Helper");
  if (helperArrow) helperArrow->SetActive(false);
  controllType = 0;
  // A stored value other than 0, 1 or 2 leaves the arrows and the wheel as the scene has them and
  // steers as scheme 0.
  switch (world().store().GetInt(Keys::kControll)) {
    case 0:
      if (arrowControlls) arrowControlls->SetActive(true);
      if (steeringWheelControll) steeringWheelControll->SetActive(false);
      controllType = 0;
      break;
    case 1:
      if (arrowControlls) arrowControlls->SetActive(false);
      if (steeringWheelControll) steeringWheelControll->SetActive(true);
      controllType = 1;
      break;
    case 2:
      if (arrowControlls) arrowControlls->SetActive(false);
      if (steeringWheelControll) steeringWheelControll->SetActive(false);
      controllType = 2;
      break;
    default:
      break;
  }
  // Only tilting needs a straight-ahead posture set; the other schemes keep the screen free.
  if (tiltControll) tiltControll->SetActive(controllType == 2);
  co_await Wait(0.3);
  CarController* found = FindVehicle();
  if (!found) {
    // A vehicle placed late (a loader that waits for something) still gets its controls;
    // until then every operation does nothing.
    Log::Warning("CarInput: no vehicle tagged \"Player\" with a CarController yet; the controls wait for one");
    while (!(found = FindVehicle())) co_await Wait(0.1);
  }
  carController = found;
  // Set before ReplayPending, because the replayed operations ask Defer, which would otherwise
  // queue them again. The alarm is fetched before the replay too, as Throttle may have to start
  // it.
  started = true;
  reverseAlarm = carController->reverseAlram.get();
  ReplayPending();
}

// Returns true when the call was stored, and the caller must then stop. A full queue drops its
// oldest entry, so the latest presses survive. ResetAxes also stores the tilt at the moment of the
// press, since the device may have moved by the time of the replay.
bool CarInput::Defer(Op op, bool arg) {
  if (started) return false;
  if (pending_.size() >= kMaxPending) pending_.erase(pending_.begin());
  pending_.push_back({op, arg, op == Op::ResetAxes ? world().input().acceleration() : Vec3{}});
  return true;
}

void CarInput::ReplayPending() {
  std::vector<PendingOp> ops;
  ops.swap(pending_);
  for (const PendingOp& p : ops) {
    switch (p.op) {
      case Op::Throttle: Throttle(); break;
      case Op::ThrottleRalease: ThrottleRalease(); break;
      case Op::Brake: Brake(p.arg); break;
      case Op::HandBrake: HandBrake(p.arg); break;
      case Op::ToggleReverse: ToggleReverse(); break;
      case Op::ToggleHelper: ToggleHelper(); break;
      case Op::Steer: Steer(p.arg); break;
      case Op::SteerRelease: SteerRelease(); break;
      // Written out here because ResetAxes would read the present tilt instead of the stored one.
      case Op::ResetAxes:
        zeroAc = p.reading;
        curAc = Vec3{};
        break;
    }
  }
}

CarController* CarInput::FindVehicle() const {
  // Parts of a vehicle (a cabin, a trailer's coupling) may carry the tag too: the vehicle is
  // the tagged object that has the drive model.
  for (GameObject* o : world().FindAllWithTag("Player"))
    if (auto* c = o->GetComponent<CarController>()) return c;
  return nullptr;
}

void CarInput::OnFrame() {
  if (!started || !carController) return;
  // Share of the gap closed this frame: 0.02 s with accelSmooth at 0.1 gives 0.2. An accelSmooth
  // of zero or less follows the sensor at once and avoids the division.
  float blend = accelSmooth > 0 ? Clamp01(world().time().deltaTime() / accelSmooth) : 1.0f;
  curAc = LerpVec(curAc, world().input().acceleration() - zeroAc, blend);
  GetAxisH = Clamp(curAc.x * accelSensibility, -1, 1);

  if (deviceControls) ReadDevices();

  // Comes after ReadDevices, so in schemes 1 and 2 the wheel, if there is one, or the tilt
  // replaces what Steer set; scheme 0 keeps it.
  if (controllType == 1) {
    if (SW) SteerInput = SW->GetClampedValue();
  } else if (controllType == 2) {
    SteerInput = GetAxisH;
  }
  if (controllType != 0 && SteerInput != toldSteer_) {
    toldSteer_ = SteerInput;
    Tell("SteerValue", SteerInput);
  }
  carController->Move(SteerInput, ThrottleInput, BrakeInput, HandBrakeInput, isReverseTemp);
  // Recorded after Move, so Tell can report whether this frame's Move has already run; input
  // values changed after it reach the vehicle on the next frame.
  movedFrame_ = world().time().frameCount();

  if (world().input().GetKey("E")) {
    std::ostringstream line;
    line << "SteerInput: " << SteerInput << " ThrottleInput : " << ThrottleInput << "BrakeInput: " << BrakeInput
         << " HandBrakeInput : " << HandBrakeInput << " isReverseTemp : " << (isReverseTemp ? "True" : "False");
    Log::Info("{}", line.str());
  }
}

void CarInput::ReadDevices() {
  const InputState& in = world().input();
  // Analogue triggers and the stick press past half way and let go below a third, so a
  // finger resting near the middle does not chatter the buttons.
  auto pressed = [](float value, bool held) { return value > (held ? kAxisRelease : kAxisPress); };
  bool throttle = in.GetKey("Up") || in.GetKey("W") || pressed(in.GetAxis("Throttle"), throttleHeld_);
  bool brake = in.GetKey("Down") || in.GetKey("S") || pressed(in.GetAxis("Brake"), brakeHeld_);
  bool handbrake = in.GetKey("Space") || in.GetKey("Pad A");
  float h = in.GetAxis("Horizontal");
  bool left = in.GetKey("Left") || in.GetKey("A") || in.GetKey("Pad Left") || pressed(-h, steerHeld_ < 0);
  bool right = in.GetKey("Right") || in.GetKey("D") || in.GetKey("Pad Right") || pressed(h, steerHeld_ > 0);
  // Left and right together cancel to 0, which counts as a release if steering was held.
  int steer = (right ? 1 : 0) - (left ? 1 : 0);

  // Operations fire only when a state changes, so idle keys do not undo a button held on the
  // screen.
  if (throttle != throttleHeld_) throttle ? Throttle() : ThrottleRalease();
  if (brake != brakeHeld_) Brake(brake);
  if (handbrake != handbrakeHeld_) HandBrake(handbrake);
  // The brake and the handbrake share one input: letting go of one while the other is still
  // held keeps the wheels held.
  bool letGo = (brakeHeld_ && !brake) || (handbrakeHeld_ && !handbrake);
  if (letGo && (brake || handbrake)) HandBrake(true);
  if (steer != steerHeld_) steer == 0 ? SteerRelease() : Steer(steer < 0);
  if (in.GetKeyDown("R") || in.GetKeyDown("Pad Y")) ToggleReverse();
  if (in.GetKeyDown("H")) ToggleHelper();
  if (in.GetKeyDown("C")) ResetAxes();
  // Stored last, because the comparisons above need the previous state.
  throttleHeld_ = throttle;
  brakeHeld_ = brake;
  handbrakeHeld_ = handbrake;
  steerHeld_ = steer;
}

void CarInput::Throttle() {
  Tell("Throttle");
  if (Defer(Op::Throttle)) return;
  if (!ReverseGear) {
    ThrottleInput = 1;
    BrakeInput = 0;
  } else {
    // Reverse travels through the footbrake value: Move turns -1 into 1, and ApplyDrive then
    // drives the wheels backwards.
    BrakeInput = -1;
    isReverseTemp = true;
    if (reverseAlarm && !reverseAlarm->isPlaying()) reverseAlarm->Play();
  }
}

void CarInput::ThrottleRalease() {
  Tell("ThrottleRalease");
  if (Defer(Op::ThrottleRalease)) return;
  // Clears both values, so it ends the drive whichever gear was chosen at the press.
  ThrottleInput = 0;
  BrakeInput = 0;
  if (reverseAlarm && reverseAlarm->isPlaying()) reverseAlarm->Stop();
  isReverseTemp = false;
}

// The brake acts through HandBrakeInput, as BrakeInput carries reverse, so Move holds the rear
// wheels. At most two back lights and the light material follow the pedal; HandBrake leaves them
// alone.
void CarInput::Brake(bool press) {
  Tell("Brake", press ? 1.0f : 0.0f);
  if (Defer(Op::Brake, press) || !carController) return;
  HandBrakeInput = press ? 1.0f : 0.0f;
  for (size_t i = 0; i < 2 && i < carController->backLights.size(); ++i)
    if (Light* l = carController->backLights[i].get()) l->intensity = press ? 1.0f : 0.0f;
  if (carController->carBackLightMaterial)
    carController->carBackLightMaterial->SetFloat("_Intensity", press ? 0.4343f : 0.1f);
}

void CarInput::HandBrake(bool press) {
  Tell("HandBrake", press ? 1.0f : 0.0f);
  if (Defer(Op::HandBrake, press)) return;
  HandBrakeInput = press ? 1.0f : 0.0f;
}

void CarInput::ReleaseAll() {
  ThrottleRalease();
  Brake(false);
  HandBrake(false);
  SteerRelease();
  // Forgets the held states as well, so a key still down on the next frame counts as a new press.
  throttleHeld_ = brakeHeld_ = handbrakeHeld_ = false;
  steerHeld_ = 0;
}

void CarInput::ToggleReverse() {
  Tell("ToggleReverse");
  if (Defer(Op::ToggleReverse)) return;
  // Flips only the gear flag and the picture; the new direction is applied at the next Throttle
  // call.
  ReverseGear = !ReverseGear;
  if (ReverseTarget) ReverseTarget->SetSprite(ReverseGear ? ReverseSprite_R : ReverseSprite_D);
}

void CarInput::ToggleHelper() {
  Tell("ToggleHelper");
  if (Defer(Op::ToggleHelper)) return;
  if (!helperArrow) return;
  helperArrow->SetActive(!helperArrow->activeSelf());
}

void CarInput::Steer(bool left) {
  Tell("Steer", left ? 1.0f : 0.0f);
  if (Defer(Op::Steer, left)) return;
  SteerInput = left ? -1.0f : 1.0f;
}

void CarInput::SteerRelease() {
  Tell("SteerRelease");
  if (Defer(Op::SteerRelease)) return;
  SteerInput = 0;
}

void CarInput::Tell(std::string_view op, float arg) {
  if (operationListener) operationListener(op, arg, movedFrame_ == world().time().frameCount());
}

// Not queued like the button operations: a value given before start-up goes straight into
// SteerInput. In the tilt scheme OnFrame overwrites it on the next pass.
void CarInput::SteerValue(float value) {
  Tell("SteerValue", value);
  SteerInput = Clamp(value, -1, 1);
}

void CarInput::ResetAxes() {
  Tell("ResetAxes");
  if (Defer(Op::ResetAxes)) return;
  // The present posture becomes straight ahead. Clearing curAc centres the tilt value at once
  // instead of easing back through the blend.
  zeroAc = world().input().acceleration();
  curAc = Vec3{};
}

}  // namespace kerb
