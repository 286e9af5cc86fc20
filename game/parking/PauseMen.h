// The pause screen: freezes game time (countdowns, routines, physics) until resumed, and its
// retry and exit buttons.
#pragma once

#include <functional>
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
  // Told of every pause (true) and resume (false), after the clock is set: a watched replay holds
  // its playback while the viewer has it paused.
  std::function<void(bool paused)> pauseListener;

  static void Reflect(ClassBuilder<PauseMen>& c);

  void Pause();
  void Resume();
  void Retry();
  void Exit();
};

}  // namespace kerb
