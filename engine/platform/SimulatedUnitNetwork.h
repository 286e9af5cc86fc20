// A local stand-in for the first ad network: banners, interstitials and the rewarded video
// load after the set delay (or fail), show on the ads' screen and notify like the real one.
#pragma once

#include <memory>

#include "engine/platform/AdSimCore.h"
#include "engine/platform/UnitAdNetwork.h"

namespace kerb {

class SimulatedUnitNetwork : public UnitAdNetwork {
 public:
  explicit SimulatedUnitNetwork(std::weak_ptr<AdSimCore> core);

  void Initialize(const std::string& appId) override;
  std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, AdSize size, AdPosition position) override;
  std::shared_ptr<BannerView> CreateBanner(const std::string& unitId, int width, int height, int x, int y) override;
  std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& unitId) override;
  RewardedVideoAd& RewardedVideo() override { return *video_; }
  const UnitTestIds& TestIds() const override;

  const std::string& appId() const { return appId_; }
  bool initialized() const { return initialized_; }

 private:
  std::weak_ptr<AdSimCore> core_;
  std::shared_ptr<RewardedVideoAd> video_;
  std::string appId_;
  bool initialized_ = false;
  int nextBannerKey_ = 1;
};

}  // namespace kerb
