// Removes its object a set time after it starts: for short-lived things (skid marks, blasts)
// that would otherwise pile up.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class TimedObjectDetroyer : public Component {
  KERB_COMPONENT(TimedObjectDetroyer)
 public:
  float destroyTime = 3.0f;  // seconds of game time; 0 or less removes at once

  static void Reflect(ClassBuilder<TimedObjectDetroyer>& c);

  void OnStart() override;

 private:
  Routine RemoveLater();
};

}  // namespace kerb
