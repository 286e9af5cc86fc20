// Next to the level loader: starts the city traffic once the chosen layout is switched on,
// around the vehicle tagged "Player" (the car placed at the layout's spawn point), or around
// its own object when the scene has none. It stands in for the garage's vehicle loader, which
// hands the car it places to the level loader itself.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class LevelTrafficStart : public Component {
  KERB_COMPONENT(LevelTrafficStart)
 public:
  static void Reflect(ClassBuilder<LevelTrafficStart>&) {}
  void OnStart() override;
};

}  // namespace kerb
