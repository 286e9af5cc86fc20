// An elapsed-time display: minutes, seconds and hundredths since the component started.
#pragma once

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"

namespace kerb {

class Timer : public Component {
  KERB_COMPONENT(Timer)

 public:
  Ref<UIText> timerLabel;
  float timecount = 0;
  float starttime = 0;
  int fraction = 0;
  int minutes = 0;
  int seconds = 0;

  static void Reflect(ClassBuilder<Timer>& c);

  // "MM : SS : FF", each part at least two digits.
  static std::string Format(int minutes, int seconds, int fraction);

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kerb
