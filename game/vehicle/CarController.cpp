// The drive model's steps in the order Move runs them, the start-up rules for garage scenes
// and the gear routine.
#include "game/vehicle/CarController.h"

#include <cmath>
#include <limits>

#include "engine/audio/AudioSource.h"
#include "engine/graphics/Animator.h"
#include "engine/graphics/Light.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/WheelCollider.h"
#include "game/vehicle/CarAudio.h"

namespace kerb {

// Turns driver inputs into wheel torques and steer angles, and keeps the wheel models on the
// physics pose. On a controllable car each Move call feeds the next: TractionControl trims
// m_CurrentTorque, which ApplyDrive spends on the following call. The gear routine runs beside it
// and changes m_GearNum, which sets both the drive ratio and the revolutions that CarAudio turns
// into pitch. OnStart must run first, since it finds the body and sets the starting torque.
KERB_REGISTER_COMPONENT(CarController)

void CarController::Reflect(ClassBuilder<CarController>& c) {
  c.Field("canControll", &CarController::canControll)
      .Field("m_CarDriveType", &CarController::m_CarDriveType)
      .Field("Wheel_Colliders", &CarController::Wheel_Colliders)
      .Field("Wheel_Transforms", &CarController::Wheel_Transforms)
      .Field("CentreOfMass", &CarController::CentreOfMass)
      .Field("MaxSteerInput", &CarController::MaxSteerInput)
      .Field("m_SteerHelper", &CarController::m_SteerHelper)
      .Field("EngineTorque", &CarController::EngineTorque)
      .Field("ReverseTorque", &CarController::ReverseTorque)
      .Field("HandbrakeTorque", &CarController::HandbrakeTorque)
      .Field("m_Downforce", &CarController::m_Downforce)
      .Field("m_SpeedType", &CarController::m_SpeedType)
      .Field("m_Topspeed", &CarController::m_Topspeed)
      .Field("GearShiftDelay", &CarController::GearShiftDelay)
      .Field("m_SlipLimit", &CarController::m_SlipLimit)
      .Field("m_BrakeTorque", &CarController::m_BrakeTorque)
      .Field("backLights", &CarController::backLights)
      .Field("carBackLightMaterial", &CarController::carBackLightMaterial)
      .Field("SteeringWheelTransform", &CarController::SteeringWheelTransform)
      .Field("gearRatio", &CarController::gearRatio)
      .Field("anim", &CarController::anim)
      .Field("GarageSceneName", &CarController::GarageSceneName)
      .Field("helper", &CarController::helper);
}

WheelCollider* CarController::Wheel(int i) const { return Wheel_Colliders[static_cast<size_t>(i)].get(); }

float CarController::CurrentSpeed() const {
  RigidBody* body = m_Rigidbody.get();
  return body ? body->velocity().Length() * kMphPerMetrePerSecond : 0.0f;
}

void CarController::OnStart() {
  m_SteerHelper = Clamp01(m_SteerHelper);
  audioCar = GetComponent<CarAudio>();
  const std::string& scene = world().ActiveSceneName();
  if (audioCar && audioCar->reverseAlarm) {
    reverseAlram = audioCar->reverseAlarm.get();
  } else if (scene.find("Bus") != std::string::npos) {
    Log::Warning("Please add reverse alarm audio source on CarAudio component");
  }

  // A scene name containing "Garage" takes control away; one that matches only GarageSceneName
  // gets the same presentation but leaves canControll as it was.
  if (scene.find("Garage") != std::string::npos) {
    canControll = false;
    ApplyGaragePresentation();
  } else if (scene == GarageSceneName) {
    ApplyGaragePresentation();
  }

  // The reset comes first so that the CentreOfMass marker wins when both calls reach the same
  // body.
  if (WheelCollider* w0 = Wheel(0))
    if (RigidBody* b = w0->attachedRigidbody()) b->SetCenterOfMass(Vec3{});
  m_Rigidbody = GetComponent<RigidBody>();
  if (m_Rigidbody && CentreOfMass) m_Rigidbody->SetCenterOfMass(CentreOfMass->transform().localPosition());

  // Replaces the reflected value. Move scales it by a handbrake of at most 1, so the product
  // cannot overflow, and even a light pull gives an enormous torque.
  HandbrakeTorque = std::numeric_limits<float>::max();
  m_CurrentTorque = EngineTorque;
  if (gearRatio.size() < static_cast<size_t>(NoOfGears))
    Log::Warning("CarController on '{}': gearRatio needs {} entries, has {}; missing gears use 1",
                 gameObject().name(), NoOfGears, gearRatio.size());
  StartRoutine(GearChanging());
}

void CarController::ApplyGaragePresentation() {
  if (audioCar) audioCar->SetEnabled(false);
  if (anim) anim->CrossFade("Null", 0.0003f);
  if (helper) helper->SetActive(false);
}

void CarController::OnFrame() {
  if (SteeringWheelTransform) {
    float steer = Wheel(0) ? Wheel(0)->steerAngle : 0.0f;
    Quat turn = Quat::AngleAxis(-6.0f * steer, Vec3::Forward());
    SteeringWheelTransform->transform().SetRotation(transform().rotation() * turn);
  }
  WheelAlign();
}

void CarController::WheelAlign() {
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = Wheel(i);
    GameObject* model = Wheel_Transforms[static_cast<size_t>(i)].get();
    if (!w || !model) continue;
    Vec3 p;
    Quat q;
    w->GetWorldPose(p, q);
    model->transform().SetPositionAndRotation(p, q);
  }
}

void CarController::Move(float steering, float accel, float footbrake, float handbrake, bool /*isReverse*/) {
  if (!canControll) {
    for (int i = 0; i < 4; ++i)
      if (WheelCollider* w = Wheel(i)) w->motorTorque = 0;
    for (int i = 0; i < 4; ++i)
      if (WheelCollider* w = Wheel(i)) w->brakeTorque = kParkedBrakeTorque;
    return;
  }
  steering = Clamp(steering, -1, 1);
  accel = Clamp(accel, 0, 1);
  accelInput_ = accel;
  // The footbrake arrives as a negative number: -1 becomes 1, and a positive value becomes 0.
  // ApplyDrive then reads a positive footbrake as reverse drive.
  if (footbrake != 0) footbrake = -Clamp(footbrake, -1, 0);
  brakeInput_ = footbrake;
  handbrake = Clamp(handbrake, 0, 1);

  // Never below the floor (nor above the standstill limit when that is smaller).
  MaximumSteerAngle = std::max(MaxSteerInput - CurrentSpeed() / 3.0f, std::min(kMinimumSteerAngle, MaxSteerInput));
  // With MaxSteerInput at 25, 30 mph leaves a limit of 15 degrees, so half steering gives 7.5;
  // from 66 mph on the limit stays at 3.
  m_SteerAngle = steering * MaximumSteerAngle;
  if (WheelCollider* w = Wheel(0)) w->steerAngle = m_SteerAngle;
  if (WheelCollider* w = Wheel(1)) w->steerAngle = m_SteerAngle;

  SteerHelper();
  ApplyDrive(accel, footbrake);
  CapSpeed();

  // Must follow ApplyDrive, which writes brakeTorque on all four wheels and would wipe this out.
  // That same write releases the rear wheels on the next call once the handbrake is zero.
  if (handbrake > 0) {
    float torque = handbrake * HandbrakeTorque;
    if (WheelCollider* w = Wheel(2)) w->brakeTorque = torque;
    if (WheelCollider* w = Wheel(3)) w->brakeTorque = torque;
  }
  CalculateRevs();
  AddDownForce();
  TractionControl();
}

float CarController::GearRatio() const {
  if (m_GearNum >= 0 && static_cast<size_t>(m_GearNum) < gearRatio.size()) return gearRatio[static_cast<size_t>(m_GearNum)];
  return 1.0f;
}

void CarController::ApplyDrive(float accel, float footbrake) {
  float g = GearRatio();
  auto drive = [&](int i, float share) {
    if (WheelCollider* w = Wheel(i)) w->motorTorque = accel * (m_CurrentTorque / share) * g;
  };
  switch (m_CarDriveType) {
    case CarDriveType::FourWheelDrive:
      for (int i = 0; i < 4; ++i) drive(i, 4);
      break;
    case CarDriveType::FrontWheelDrive:
      drive(0, 2);
      drive(1, 2);
      break;
    case CarDriveType::RearWheelDrive:
      drive(2, 2);
      drive(3, 2);
      break;
  }
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = Wheel(i);
    if (!w) continue;
    // Reversing pushes all four wheels whatever the drive type, replacing the torque set by the
    // switch; a full footbrake gives -140 per wheel with the default ReverseTorque.
    if (footbrake > 0) {
      w->brakeTorque = 0;
      w->motorTorque = -ReverseTorque * footbrake;
    } else {
      if (accel == 0) w->motorTorque = 0;
      w->brakeTorque = m_BrakeTorque * footbrake;
    }
  }
}

void CarController::CapSpeed() {
  RigidBody* body = m_Rigidbody.get();
  if (!body) return;
  Vec3 v = body->velocity();
  float speed = v.Length();
  float factor = m_SpeedType == SpeedType::MPH ? kMphPerMetrePerSecond : kKphPerMetrePerSecond;
  if (speed * factor > m_Topspeed) body->SetVelocity(v.Normalized() * (m_Topspeed / factor));
}

// Turns the velocity by a share of the car's own yaw change, so that travel follows heading. For
// yaw going from 90 to 92 and m_SteerHelper 0.5, the velocity turns 1 degree. One missing or
// airborne wheel ends the call before m_OldRotation is updated.
void CarController::SteerHelper() {
  for (int i = 0; i < 4; ++i) {
    WheelCollider* w = Wheel(i);
    WheelHit hit;
    // A wheel in the air has no contact, which reads as a zero normal.
    if (!w || !w->GetGroundHit(hit) || hit.normal == Vec3::Zero()) return;
  }
  float yaw = transform().eulerAngles().y;
  // A big jump is skipped rather than applied: crossing from 359 to 1 reads as 358 degrees, and
  // the next call starts from the new yaw.
  if (std::fabs(m_OldRotation - yaw) < 10.0f) {
    if (RigidBody* body = m_Rigidbody.get()) {
      Quat turn = Quat::AngleAxis((yaw - m_OldRotation) * m_SteerHelper, Vec3::Up());
      body->SetVelocity(turn * body->velocity());
    }
  }
  m_OldRotation = yaw;
}

void CarController::AddDownForce() {
  WheelCollider* w0 = Wheel(0);
  RigidBody* body = w0 ? w0->attachedRigidbody() : nullptr;
  if (!body) return;
  body->AddForce(-transform().up() * m_Downforce * body->velocity().Length());
}

void CarController::TractionControl() {
  auto adjust = [&](int i) {
    WheelCollider* w = Wheel(i);
    WheelHit hit;
    if (!w) return;
    // An airborne wheel reports no slip, which counts as gripping.
    if (!w->GetGroundHit(hit)) hit.forwardSlip = 0;
    AdjustTorque(hit.forwardSlip);
  };
  switch (m_CarDriveType) {
    case CarDriveType::FourWheelDrive:
      for (int i = 0; i < 4; ++i) adjust(i);
      break;
    case CarDriveType::FrontWheelDrive:
      adjust(0);
      adjust(1);
      break;
    case CarDriveType::RearWheelDrive:
      adjust(2);
      adjust(3);
      break;
  }
}

// Called once per driven wheel, so four-wheel drive can move the torque by 40 in one Move.
// Recovery stops at EngineTorque: with 1400, a value of 1395 returns to 1400.
void CarController::AdjustTorque(float forwardSlip) {
  if (forwardSlip >= m_SlipLimit && m_CurrentTorque >= 0) {
    m_CurrentTorque -= 10;
  } else {
    m_CurrentTorque += 10;
    if (m_CurrentTorque > EngineTorque) m_CurrentTorque = EngineTorque;
  }
}

void CarController::CalculateGearFactor() {
  float f = 1.0f / NoOfGears;
  float speedShare = MaxSpeed() != 0 ? std::fabs(CurrentSpeed() / MaxSpeed()) : 0.0f;
  // Position inside the current gear's band. Gear 1 covers 0.2 to 0.4 of top speed, so 60 out of
  // 200 is 0.3 and gives 0.5. The next line eases towards it, closing a tenth of the gap in a 0.02
  // s frame.
  float target = Clamp01(InverseLerp(f * m_GearNum, f * (m_GearNum + 1), speedShare));
  m_GearFactor = Lerp(m_GearFactor, target, world().time().deltaTime() * 5.0f);
}

void CarController::CalculateRevs() {
  CalculateGearFactor();
  float g = static_cast<float>(m_GearNum) / NoOfGears;
  float low = ULerp(0, m_RevRangeBoundary, CurveFactor(g));
  float high = ULerp(m_RevRangeBoundary, 1, g);
  // In gear 1, g is 0.2, low is 0.36 and high is 1, so a factor of 0.5 gives 0.68. Higher gears
  // have a higher low, so the revolutions drop less after an upshift.
  revs_ = ULerp(low, high, m_GearFactor);
}

int CarController::GearShiftFor(float f) const {
  float step = 1.0f / NoOfGears;
  if (m_GearNum > 0 && f < step * m_GearNum) return -1;
  if (f > step * (m_GearNum + 1) && m_GearNum < NoOfGears - 1) return 1;
  return 0;
}

void CarController::SetEngineVolume(float v) {
  if (audioCar && audioCar->audioSource) audioCar->audioSource->volume = v;
}

// The gear number changes after the pause, so torque and revolutions use the old gear during a
// shift. Speed is not read again before the change; later passes correct a gear that no longer
// fits, one step at a time.
Routine CarController::GearChanging() {
  for (;;) {
    co_await Wait(0.3);
    float f = MaxSpeed() != 0 ? std::fabs(CurrentSpeed() / MaxSpeed()) : 0.0f;
    // At most one shift per pass: a speed below the gear's band cannot also be above it.
    int shift = GearShiftFor(f);
    if (shift < 0) {
      SetEngineVolume(0.7f);
      co_await NextFrame();  // a zero wait: resumes on a later frame
      SetEngineVolume(1.0f);
      m_GearNum -= 1;
    } else if (shift > 0) {
      SetEngineVolume(0.3f);
      if (anim) anim->SetBool("Gear", true);
      co_await Wait(GearShiftDelay);
      SetEngineVolume(1.0f);
      if (anim) anim->SetBool("Gear", false);
      m_GearNum += 1;
    }
  }
}

}  // namespace kerb
