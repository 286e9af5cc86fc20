// The best run drawn as a translucent vehicle that drives beside the player: meshes only (no
// collider, no body, no controls), moved along the run's recorded poses by the level's clock.
#pragma once

#include "engine/core/Core.h"
#include "game/replay/ReplayFile.h"

namespace kerb {

class ReplayGhost : public Component {
  KERB_COMPONENT(ReplayGhost)
 public:
  // How much of the ghost shows (its materials' alpha).
  float opacity = 0.35f;

  static void Reflect(ClassBuilder<ReplayGhost>& c);

  // The run to show, timed from the game time its level started.
  void SetRun(ReplayRun run, double startTime);
  bool built() const { return built_; }

  void OnLateFrame() override;

 private:
  // Copies the look of the player's vehicle once it has been placed.
  bool Build();

  ReplayRun run_;
  double startTime_ = 0;
  bool built_ = false;
};

}  // namespace kerb
