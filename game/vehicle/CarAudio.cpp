// Engine loop, crash sound and the pitch rule.
#include "game/vehicle/CarAudio.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "game/vehicle/CarController.h"

namespace kerb {

// Plays a looping engine sound and sets its pitch from the drive model's revolutions on each
// frame. OnStart prepares the source that OnFrame then tunes, and decides from the scene name
// whether the car is on show; that flag keeps both the loop and the crash sound silent.
KERB_REGISTER_COMPONENT(CarAudio)

void CarAudio::Reflect(ClassBuilder<CarAudio>& c) {
  c.Field("EngineSound", &CarAudio::EngineSound)
      .Field("reverseAlarm", &CarAudio::reverseAlarm)
      .Field("pitchMultiplier", &CarAudio::pitchMultiplier)
      .Field("PitchMin", &CarAudio::PitchMin)
      .Field("PitchMax", &CarAudio::PitchMax)
      .Field("crashVelocity", &CarAudio::crashVelocity)
      .Field("crashSound", &CarAudio::crashSound);
}

// Caps only the upper end: with the default 1 and 6, revs of 0.5 give 3.5, and 1.2 gives 6 rather
// than 7. OnFrame multiplies afterwards, so the final pitch can pass PitchMax.
float CarAudio::PitchFor(float revs) const { return std::min(PitchMax, ULerp(PitchMin, PitchMax, revs)); }

void CarAudio::OnStart() {
  m_CarController = GetComponent<CarController>();
  gameObject().AddComponent<AudioSource>();
  audioSource = GetComponent<AudioSource>();
  isGarage = world().ActiveSceneName().find("Garage") != std::string::npos;
  if (audioSource) {
    audioSource->clip = EngineSound;
    audioSource->loop = true;
    // A vehicle on show in a garage is silent: its engine loop is set up but never started.
    if (!isGarage) audioSource->Play();
  }
}

void CarAudio::OnFrame() {
  if (!audioSource || !m_CarController) return;
  audioSource->pitch = PitchFor(m_CarController->Revs()) * pitchMultiplier;
}

void CarAudio::OnContactBegin(const Contact& contact) {
  if (contact.relativeVelocity.Length() > crashVelocity && crashSound && !crashSound->isPlaying() && !isGarage)
    crashSound->Play();
}

}  // namespace kerb
