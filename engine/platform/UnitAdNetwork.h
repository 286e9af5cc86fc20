// The first ad network as the game sees it: ads made from unit identifiers (a banner view, an
// interstitial, one shared rewarded video), each loading an ad request and notifying through
// AdEvents. Notifications always reach their subscribers on the main thread.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Reflection.h"
#include "engine/platform/AdEvent.h"

namespace kerb {

// The network's banner sizes (Custom: a width and height of the caller's).
enum class AdSize { Standard, Large, MediumRectangle, FullBanner, Leaderboard, Smart, Custom };
// The network's banner anchors (Custom: a position of the caller's, from the top left).
enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center, Custom };
KERB_ENUM_NAMES(AdPosition, {"Top", 0}, {"Bottom", 1}, {"TopLeft", 2}, {"TopRight", 3}, {"BottomLeft", 4},
                {"BottomRight", 5}, {"Center", 6}, {"Custom", 7})

// Width and height in screen points of a network size (Smart: the screen's width, 50 high).
void AdSizePoints(AdSize size, int& width, int& height);

// What a load asks the network for; an empty request asks for any ad.
struct AdRequest {};

class BannerView {
 public:
  virtual ~BannerView() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void Destroy() = 0;

  AdEvent OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
};

class InterstitialAd {
 public:
  virtual ~InterstitialAd() = default;
  virtual void LoadAd(const AdRequest& request) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;
  virtual void Destroy() = 0;

  AdEvent OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
};

// The network's one rewarded-video object, shared by every caller.
class RewardedVideoAd {
 public:
  virtual ~RewardedVideoAd() = default;
  virtual void LoadAd(const AdRequest& request, const std::string& unitId) = 0;
  virtual bool IsLoaded() const = 0;
  virtual void Show() = 0;

  AdEvent OnAdLoaded, OnAdFailedToLoad, OnAdOpening, OnAdStarted, OnAdRewarded, OnAdClosed,
      OnAdLeavingApplication;
};

// The identifiers the network publishes for test ads.
struct UnitTestIds {
  std::string app, banner, interstitial, rewarded;
};

class UnitAdNetwork {
 public:
  virtual ~UnitAdNetwork() = default;
  virtual void Initialize(const std::string& appId) = 0;
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size, AdPosition position) = 0;
  // A banner of a custom size (points) at a custom position (points from the top left).
  virtual std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, int width, int height, int x, int y) = 0;
  virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) = 0;
  virtual RewardedVideoAd& RewardedVideo() = 0;
  virtual const UnitTestIds& TestIds() const = 0;
};

}  // namespace kerb
