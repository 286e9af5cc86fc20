// The player's drive model: driver inputs to wheel torques and steer angles, a five-gear
// automatic gearbox with engine revolutions for the sound, top-speed cap, downforce, traction
// control, and the wheel and steering-wheel models kept in step with the physics.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/Material.h"
#include "game/vehicle/CarTypes.h"

namespace kerb {

class WheelCollider;
class RigidBody;
class Light;
class Animator;
class AudioSource;
class CarAudio;

class CarController : public Component {
  KERB_COMPONENT(CarController)
 public:
  static constexpr int NoOfGears = 5;
  static constexpr float kMphPerMetrePerSecond = 2.23693629f;
  static constexpr float kKphPerMetrePerSecond = 3.6f;
  // Held wheels of a vehicle that does not obey the driver.
  static constexpr float kParkedBrakeTorque = 10000.0f;
  // The speed-dependent steering limit stops here instead of shrinking to zero and then
  // reversing the steering above 75 mph: a driver at top speed can still take a bend.
  static constexpr float kMinimumSteerAngle = 3.0f;

  bool canControll = true;
  CarDriveType m_CarDriveType = CarDriveType::FourWheelDrive;
  std::array<Ref<WheelCollider>, 4> Wheel_Colliders;
  std::array<Ref<GameObject>, 4> Wheel_Transforms;
  Ref<GameObject> CentreOfMass;
  float MaximumSteerAngle = 0;
  float MaxSteerInput = 25;
  float m_SteerHelper = 0;
  float EngineTorque = 1400;
  float ReverseTorque = 140;
  float HandbrakeTorque = 140;
  float m_Downforce = 100;
  SpeedType m_SpeedType = SpeedType::MPH;
  float m_Topspeed = 200;
  float GearShiftDelay = 0.3f;
  float m_SlipLimit = 0;
  float m_BrakeTorque = 0;
  float m_SteerAngle = 0;
  int m_GearNum = 0;
  float m_GearFactor = 0;
  float m_OldRotation = 0;
  float m_CurrentTorque = 0;
  Ref<RigidBody> m_Rigidbody;
  std::vector<Ref<Light>> backLights;
  std::shared_ptr<Material> carBackLightMaterial;
  Ref<GameObject> SteeringWheelTransform;
  std::vector<float> gearRatio;
  Ref<Animator> anim;
  std::string GarageSceneName = "Garage_";
  Ref<GameObject> helper;
  Ref<AudioSource> reverseAlram;
  Ref<CarAudio> audioCar;

  static void Reflect(ClassBuilder<CarController>& c);

  // Hidden: always 1.0.
  float revRangeBoundary() const { return m_RevRangeBoundary; }
  float BrakeInput() const { return brakeInput_; }
  float Revs() const { return revs_; }
  float AccelInput() const { return accelInput_; }
  // Miles per hour whatever m_SpeedType says.
  float CurrentSpeed() const;
  float MaxSpeed() const { return m_Topspeed; }
  float CurrentSteerAngle() const { return m_SteerAngle; }

  // Called once per rendered frame by the driver controls.
  void Move(float steering, float accel, float footbrake, float handbrake, bool isReverse);

  static float CurveFactor(float factor) { return 1 - (1 - factor) * (1 - factor); }
  static float ULerp(float from, float to, float value) { return (1.0f - value) * from + value * to; }

  void OnStart() override;
  void OnFrame() override;

  // The drive steps, public for tests of the individual rules.
  void ApplyDrive(float accel, float footbrake);
  void CapSpeed();
  void SteerHelper();
  void AddDownForce();
  void TractionControl();
  void AdjustTorque(float forwardSlip);
  void CalculateGearFactor();
  void CalculateRevs();
  void WheelAlign();
  // The gear routine: every 0.3 s at most one shift down or up.
  Routine GearChanging();
  // The shift a pass would make at this share of the top speed: -1 down, +1 up, 0 none.
  int GearShiftFor(float speedFraction) const;

 private:
  WheelCollider* Wheel(int i) const;
  void SetEngineVolume(float v);
  void ApplyGaragePresentation();
  float GearRatio() const;

  float m_RevRangeBoundary = 1.0f;
  float brakeInput_ = 0;
  float revs_ = 0;
  float accelInput_ = 0;
};

}  // namespace kerb
