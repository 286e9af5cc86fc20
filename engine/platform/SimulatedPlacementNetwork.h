// A local stand-in for the second ad network: placements load after the set delay (or fail),
// videos play on the ads' screen, and listeners hear ready, error, start and finish.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/platform/AdSimCore.h"
#include "engine/platform/PlacementAdNetwork.h"

namespace kerb {

class SimulatedPlacementNetwork : public PlacementAdNetwork {
 public:
  explicit SimulatedPlacementNetwork(std::weak_ptr<AdSimCore> core) : core_(std::move(core)) {}

  void AddListener(PlacementListener* listener) override;
  void RemoveListener(PlacementListener* listener) override;
  void Initialize(const std::string& gameId, bool testMode) override;
  bool IsInitialized() const override { return initialized_; }
  void Load(const std::string& placementId) override;
  bool IsReady(const std::string& placementId) const override;
  void Show(const std::string& placementId) override;
  void Show() override;
  void LoadBanner(const std::string& placementId) override;
  void ShowBanner(const std::string& placementId) override;
  void SetBannerPosition(BannerPosition position) override;
  void HideBanner(bool destroy) override;

  const std::string& gameId() const { return gameId_; }
  bool testMode() const { return testMode_; }
  size_t listeners() const { return listeners_.size(); }
  bool bannerShown() const;

 private:
  template <class F>
  void Notify(double delay, F each);
  void ShowBannerNow();

  static constexpr int kBannerKey = 0;  // the first network's banners count from 1

  std::weak_ptr<AdSimCore> core_;
  std::vector<PlacementListener*> listeners_;
  std::vector<std::string> ready_;  // in the order they became ready
  std::vector<std::string> loading_;
  std::string gameId_;
  bool initialized_ = false, testMode_ = false;
  std::string bannerPlacement_;
  bool bannerLoaded_ = false, bannerWanted_ = false;
  BannerPosition bannerPosition_ = BannerPosition::BottomCenter;
  // Cleared when the network goes, so notifications still on their way do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kerb
