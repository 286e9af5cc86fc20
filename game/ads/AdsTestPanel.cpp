// The ads test panel.
#include "game/ads/AdsTestPanel.h"

#include "game/ads/AdsManager.h"
#include "game/state/SceneSwitch.h"

namespace kerb {

// Puts the ad manager's calls on test buttons. Each button is published as an operation and looks
// up the running manager again when pressed, so a press acts on whichever instance is live then
// and ends with a warning if there is none. The scene button needs no manager.
KERB_REGISTER_COMPONENT(AdsTestPanel)

void AdsTestPanel::Reflect(ClassBuilder<AdsTestPanel>& c) {
  c.Field("sceneToLoad", &AdsTestPanel::sceneToLoad)
      .Operation("LoadInterstitial", &AdsTestPanel::LoadInterstitial)
      .Operation("ShowInterstitial", &AdsTestPanel::ShowInterstitial)
      .Operation("LoadBanner", &AdsTestPanel::LoadBanner)
      .Operation("ShowBanner", &AdsTestPanel::ShowBanner)
      .Operation("HideBanner", &AdsTestPanel::HideBanner)
      .Operation("DestroyBanner", &AdsTestPanel::DestroyBanner)
      .Operation("ShowRewardedVideo", &AdsTestPanel::ShowRewardedVideo)
      .Operation("SceneLoad", &AdsTestPanel::SceneLoad);
}

namespace {
// The live manager, or null with a warning: the panel's buttons then do nothing.
AdsManager* Live() {
  AdsManager* m = AdsManager::instance.get();
  if (!m) Log::Warning("AdsTestPanel: no AdsManager is running");
  return m;
}
}  // namespace

// Passing false only loads the ad; showing it takes a separate press of ShowInterstitial.
void AdsTestPanel::LoadInterstitial() {
  if (AdsManager* m = Live()) m->RequestInterstitial(false);
}
void AdsTestPanel::ShowInterstitial() {
  if (AdsManager* m = Live()) m->ShowInterstitial();
}
void AdsTestPanel::LoadBanner() {
  if (AdsManager* m = Live()) m->RequestBanner();
}
// Goes straight to the banner view, which is null until a banner has been requested. A press
// before that does nothing and, unlike a missing manager, logs no warning.
void AdsTestPanel::ShowBanner() {
  if (AdsManager* m = Live(); m && m->bannerView) m->bannerView->Show();
}
void AdsTestPanel::HideBanner() {
  if (AdsManager* m = Live(); m && m->bannerView) m->bannerView->Hide();
}
void AdsTestPanel::DestroyBanner() {
  if (AdsManager* m = Live(); m && m->bannerView) m->DestroyBannerAd();
}
void AdsTestPanel::ShowRewardedVideo() {
  if (AdsManager* m = Live()) m->ShowRewardBasedVideo();
}
void AdsTestPanel::SceneLoad() { LoadSceneFromControl(world(), sceneToLoad, "AdsTestPanel.SceneLoad"); }

}  // namespace kerb
