// The first ad network's manager: one live instance across scene loads that requests and
// shows the banner, the interstitial and the rewarded video, logs their notifications and
// hands out the reward of a video watched to the end.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Core.h"
#include "engine/platform/UnitAdNetwork.h"
#include "game/state/Interstitials.h"
#include "game/state/VideoAds.h"

namespace kerb {

enum class BannerAdSizes {
  StandardBanner_320x50,
  LargeBanner_320x100,
  IABMediumRectangle_300x250,
  IABBanner_468x60,
  Leaderboard_728x90,
  SmartBanner
};
KERB_ENUM_NAMES(BannerAdSizes, {"StandardBanner_320x50", 0}, {"LargeBanner_320x100", 1},
                {"IABMediumRectangle_300x250", 2}, {"IABBanner_468x60", 3}, {"Leaderboard_728x90", 4},
                {"SmartBanner", 5})

class AdsManager : public Component, public Interstitials, public VideoAds {
  KERB_COMPONENT(AdsManager)

 public:
  std::string ANDROID_AppId;
  std::string ANDROID_BannerId;
  std::string ANDROID_InterstitialId;
  std::string ANDROID_RewardedId;
  BannerAdSizes bannerAdsize = BannerAdSizes::StandardBanner_320x50;
  AdPosition bannerAdPosition = AdPosition::Top;
  bool loadBannerInStart = false;
  bool testAds = false;

  // The single live manager; empty once it is gone.
  static inline Ref<AdsManager> instance;
  std::shared_ptr<BannerView> bannerView;
  std::shared_ptr<InterstitialAd> interstitial;
  RewardedVideoAd* rewardBasedVideo = nullptr;
  std::string adUnitId;

  static void Reflect(ClassBuilder<AdsManager>& c);

  void RequestBanner();
  // A banner of a custom size (width, height) at a custom position (x, y), in points; the
  // fractions are dropped.
  void RequestBanner(Vec2 custom_BannerSize, Vec2 custom_BannerPos);
  void RequestBanner(AdSize BannerSize, AdPosition BannerPos, bool Hide);
  void ShowBannerAd();
  void HideBannerAd();
  void DestroyBannerAd();
  // With showInstantly, the interstitial is shown as soon as it has loaded.
  void RequestInterstitial(bool showInstantly);
  bool IsInterstitialReady();
  void ShowInterstitial() override;
  void RequestRewardedVideo();
  bool IsVideoAdReady() override;
  void ShowRewardBasedVideo();
  void RegisterRewardEvents();

  void HandleAdLoaded(const void* sender, const AdEventArgs& args);
  void HandleAdFailedToLoad(const void* sender, const AdEventArgs& args);
  void HandleAdOpened(const void* sender, const AdEventArgs& args);
  void HandleAdClosed(const void* sender, const AdEventArgs& args);
  void HandleAdLeftApplication(const void* sender, const AdEventArgs& args);
  void HandleInterstitialLoaded(const void* sender, const AdEventArgs& args);
  void HandleInterstitialFailedToLoad(const void* sender, const AdEventArgs& args);
  void HandleInterstitialOpened(const void* sender, const AdEventArgs& args);
  void HandleInterstitialClosed(const void* sender, const AdEventArgs& args);
  void HandleInterstitialLeftApplication(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoLoaded(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoFailedToLoad(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoOpened(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoStarted(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoRewarded(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoClosed(const void* sender, const AdEventArgs& args);
  void HandleRewardBasedVideoLeftApplication(const void* sender, const AdEventArgs& args);

  // The button operations take no arguments: the standard banner request, an interstitial that
  // is not shown at once.
  void RequestStandardBanner() { RequestBanner(); }
  bool IsInterstitialLoaded() override { return IsInterstitialReady(); }
  void ShowVideo() override { ShowRewardBasedVideo(); }
  // True for a copy that found a live manager and removes itself.
  bool duplicate() const { return duplicate_; }

  void OnCreate() override;
  void OnStart() override;
  void OnDestroyed() override;

 private:
  UnitAdNetwork* Network();
  void SubscribeBanner();
  void DropBanner();
  bool duplicate_ = false;
  bool showWhenLoaded_ = false;
};

}  // namespace kerb
