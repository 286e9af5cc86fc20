// The second ad network's manager: one live instance across scene loads that loads and shows
// its placements and hands out the reward of a video watched to the end.
#pragma once

#include <string>

#include "engine/core/Core.h"
#include "engine/platform/PlacementAdNetwork.h"
#include "game/state/VideoAds.h"

namespace kerb {

class VideoAdsManager : public Component, public VideoAds, public PlacementListener {
  KERB_COMPONENT(VideoAdsManager)

 public:
  // The single live manager; empty once it is gone.
  static inline Ref<VideoAdsManager> Instance;
  std::string Game_Id;
  std::string Interstitial_Placement_Id = "Interstitial_Android";
  std::string Banner_Placement_Id = "Banner_Android";
  std::string Video_Placement_Id = "Rewarded_Android";
  bool TestAds = false;

  static void Reflect(ClassBuilder<VideoAdsManager>& c);

  void LoadInterstitialAd();
  void LoadVideoAd();
  void ShowInterstitialAd();
  void LoadBanner();
  void HideBanner();
  void ShowBannerAd();
  void ShowRewardedVideo();

  void OnAdReady(const std::string& placementId) override;
  void OnAdError(const std::string& message) override;
  void OnAdStart(const std::string& placementId) override;
  void OnAdFinish(const std::string& placementId, ShowResult result) override;

  bool IsVideoAdReady() override;
  void ShowVideo() override { ShowRewardedVideo(); }
  bool duplicate() const { return duplicate_; }

  void OnCreate() override;
  void OnStart() override;
  void OnDestroyed() override;

 private:
  PlacementAdNetwork& Network();
  bool duplicate_ = false;
  bool listening_ = false;
};

}  // namespace kerb
