// The pause screen: freezes game time (countdowns, routines, physics) until resumed, and its
// retry and exit buttons.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"

namespace kerb {

class PauseMen : public Component {
  KERB_COMPONENT(PauseMen)

 public:
  Ref<GameObject> PauseMenu;
  Ref<UIText> LoadingText;
  Ref<UIText> AllScore;
  std::string garageName = "Garage Bus";

  static void Reflect(ClassBuilder<PauseMen>& c);

  void Pause();
  void Resume();
  void Retry();
  void Exit();
};

}  // namespace kerb
