// The second ad network as the game sees it: ads named by placement, one listener interface for
// their notifications, and a banner placement. Notifications reach listeners on the main thread.
#pragma once

#include <string>

namespace kerb {

enum class ShowResult { Failed, Skipped, Finished };

class PlacementListener {
 public:
  virtual ~PlacementListener() = default;
  virtual void OnAdReady(const std::string& placementId) = 0;
  virtual void OnAdError(const std::string& message) = 0;
  virtual void OnAdStart(const std::string& placementId) = 0;
  virtual void OnAdFinish(const std::string& placementId, ShowResult result) = 0;
};

enum class BannerPosition { TopLeft, TopCenter, TopRight, BottomLeft, BottomCenter, BottomRight, Center };

class PlacementAdNetwork {
 public:
  virtual ~PlacementAdNetwork() = default;
  virtual void AddListener(PlacementListener* listener) = 0;
  virtual void RemoveListener(PlacementListener* listener) = 0;
  virtual void Initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool IsInitialized() const = 0;
  virtual void Load(const std::string& placementId) = 0;
  virtual bool IsReady(const std::string& placementId) const = 0;
  virtual void Show(const std::string& placementId) = 0;
  // Shows the network's default placement: the first one that became ready.
  virtual void Show() = 0;
  virtual void LoadBanner(const std::string& placementId) = 0;
  virtual void ShowBanner(const std::string& placementId) = 0;
  virtual void SetBannerPosition(BannerPosition position) = 0;
  // Hides the banner; with `destroy` the loaded banner is dropped too.
  virtual void HideBanner(bool destroy) = 0;
};

}  // namespace kerb
