// A scene's ad requests at its start (designer data): the ads a scene wants ready before the
// player needs them, asked of the live managers.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class AdsPreload : public Component {
  KERB_COMPONENT(AdsPreload)

 public:
  bool requestInterstitial = false;    // first network, shown at a level's end
  bool requestRewardedVideo = false;   // first network, for the watch-video button

  static void Reflect(ClassBuilder<AdsPreload>& c);

  void OnStart() override;
};

}  // namespace kerb
