// The level's five driving views: gathers the main chase camera and the vehicle's four views
// into slots, keeps exactly one of them switched on, and cycles through them on the camera button.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/graphics/Camera.h"

namespace kerb {

class CameraManager : public Component {
  KERB_COMPONENT(CameraManager)

 public:
  static constexpr int kViewCount = 5;
  // The vehicle's views are spawned with it, a moment after the level starts.
  static constexpr float kGatherDelay = 0.3f;

  // 0 main chase camera, 1 dashboard, 2 top view, 3 front view, 4 orbit view; further slots,
  // if the designer adds any, are used as set.
  std::vector<Ref<Camera>> Cams = std::vector<Ref<Camera>>(kViewCount);
  int CameraID = 0;

  static void Reflect(ClassBuilder<CameraManager>& c);

  void OnStart() override;

  // The camera button: on to the next slot that holds a camera, wrapping to slot 0.
  void NextCam();

  // The camera of slot `i`, or null for an empty slot or one out of range.
  Camera* CameraAt(int i) const;

 private:
  Routine Gather();
  // Every camera of the slots off, then the one in slot CameraID on.
  void SwitchToCurrent();
};

}  // namespace kerb
