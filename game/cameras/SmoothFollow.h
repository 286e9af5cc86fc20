// The chase camera: follows the vehicle from behind and above, turning after it the faster the
// faster the vehicle drives. At level start it also applies the stored screen resolution and
// reloads the level once per entry, so the resolution is in force for the level itself.
#pragma once

#include "engine/core/Core.h"
#include "engine/physics/RigidBody.h"

namespace kerb {

class SmoothFollow : public Component {
  KERB_COMPONENT(SmoothFollow)

 public:
  // The heading follows at the full rate from this speed (units per second) on.
  static constexpr float kFullTurnSpeed = 40.0f / 3.0f;
  static constexpr float kFullTurnRate = 3.0f;
  static constexpr float kWideAspect = 16.0f / 9.0f;
  // "Loaded" after an entry's second load; 3 (yes) marks the first load's reload.
  static constexpr int kLoadedSecondTime = 7;

  Ref<GameObject> target;  // found at start through the tag "Player"
  float distance = 10.0f;
  float height = 5.0f;
  float heightDamping = 2.0f;
  float rotationDamping = 3.0f;  // overwritten every frame from the vehicle's speed
  Vec3 offset;
  Ref<RigidBody> CarRigidBody;   // found at start with the target

  static void Reflect(ClassBuilder<SmoothFollow>& c);

  // The screen size a stored "Resolution" stands for; false for a value that names none.
  static bool ResolutionFor(int stored, int& width, int& height);

  void OnStart() override;
  void OnLateFrame() override;

 private:
  Routine Begin();
  void ApplyStoredResolution();
  // The "Loaded" marker: true if this entry reloads the scene.
  bool ReloadOncePerEntry();
};

}  // namespace kerb
