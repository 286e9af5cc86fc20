// A scene's ad requests at its start.
#include "game/ads/AdsPreload.h"

#include "game/ads/AdsManager.h"

namespace kerb {

KERB_REGISTER_COMPONENT(AdsPreload)

void AdsPreload::Reflect(ClassBuilder<AdsPreload>& c) {
  c.Field("requestInterstitial", &AdsPreload::requestInterstitial)
      .Field("requestRewardedVideo", &AdsPreload::requestRewardedVideo);
}

void AdsPreload::OnStart() {
  // Started from a scene without the ad managers (a level run on its own): no ads.
  AdsManager* ads = AdsManager::instance.get();
  if (!ads || ads->duplicate()) return;
  if (requestInterstitial && !ads->IsInterstitialReady()) ads->RequestInterstitial(false);
  if (requestRewardedVideo && !ads->IsVideoAdReady()) ads->RequestRewardedVideo();
}

}  // namespace kerb
