// The vehicle's sound: the engine loop whose pitch follows the drive model's revolutions, a
// crash sound for hard impacts, and the reverse-alarm source the controls play.
#pragma once

#include "engine/audio/AudioClip.h"
#include "engine/core/Core.h"

namespace kerb {

class AudioSource;
class CarController;

class CarAudio : public Component {
  KERB_COMPONENT(CarAudio)
 public:
  AudioClipPtr EngineSound;
  Ref<AudioSource> reverseAlarm;
  float pitchMultiplier = 1;
  float PitchMin = 1;
  float PitchMax = 6;
  Ref<AudioSource> audioSource;
  Ref<CarController> m_CarController;
  float crashVelocity = 10;
  Ref<AudioSource> crashSound;
  bool isGarage = false;

  static void Reflect(ClassBuilder<CarAudio>& c);

  static float ULerp(float from, float to, float value) { return (1.0f - value) * from + value * to; }
  // The engine pitch for these revolutions, before pitchMultiplier.
  float PitchFor(float revs) const;

  void OnStart() override;
  void OnFrame() override;
  void OnContactBegin(const Contact& contact) override;
};

}  // namespace kerb
