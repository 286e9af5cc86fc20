// The "Show me" button of a level's pause screen: the self-parking demo drives the layout
// from its start, for nothing, until the player presses a driving key.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class ShowMe : public Component {
  KERB_COMPONENT(ShowMe)
 public:
  static void Reflect(ClassBuilder<ShowMe>& c);
  void Show();
};

}  // namespace kerb
