// On a garage's level panel: a "Watch best run" button for each layout that has a saved best
// run, which plays that run in its level without touching the player's progress.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"
#include "game/state/VehicleType.h"

namespace kerb {

class ReplayWatch : public Component {
  KERB_COMPONENT(ReplayWatch)
 public:
  // The watch button of each layout, by level index; shown only where a best run is saved.
  std::vector<Ref<GameObject>> watchButtons;
  // Where a refused file's reason is shown; optional.
  Ref<UIText> message;
  VehicleType vehicleType = VehicleType::Car;

  static void Reflect(ClassBuilder<ReplayWatch>& c);

  void WatchBestRun(int layout);
  void OnStart() override;
};

}  // namespace kerb
