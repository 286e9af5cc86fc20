// A test scene's panel whose buttons exercise the first network's manager.
#pragma once

#include <string>

#include "engine/core/Core.h"

namespace kerb {

class AdsTestPanel : public Component {
  KERB_COMPONENT(AdsTestPanel)

 public:
  std::string sceneToLoad;

  static void Reflect(ClassBuilder<AdsTestPanel>& c);

  void LoadInterstitial();
  void ShowInterstitial();
  void LoadBanner();
  void ShowBanner();
  void HideBanner();
  void DestroyBanner();
  void ShowRewardedVideo();
  void SceneLoad();
};

}  // namespace kerb
