// Placed in each level scene: hands the level's frames to the world's ReplaySession, which
// records the run (or plays one back) and saves the best run of each layout.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class ReplayRecorder : public Component {
  KERB_COMPONENT(ReplayRecorder)
 public:
  static void Reflect(ClassBuilder<ReplayRecorder>& c);

  void OnCreate() override;
  void OnFrame() override;
  void OnLateFrame() override;
};

}  // namespace kerb
