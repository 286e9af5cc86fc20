// A standalone level countdown on the manager's object, shown as M:S; on time-out it fails the
// level through the manager, once, and never after the level is over.
#pragma once

#include "engine/core/Core.h"
#include "engine/ui/UIText.h"

namespace kerb {

class TimeDown : public Component {
  KERB_COMPONENT(TimeDown)

 public:
  Ref<UIText> _text;
  float seconds = 59.0f;
  float minutes = 0;

  static void Reflect(ClassBuilder<TimeDown>& c);

  bool stopped() const { return stopped_; }

  void OnFrame() override;

 private:
  bool stopped_ = false;
};

}  // namespace kerb
