// The second ad network's manager.
#include "game/ads/VideoAdsManager.h"

#include "engine/platform/AdNetworks.h"
#include "game/state/MainUtility.h"

namespace kerb {

// Keeps one manager for the second ad network alive across scene loads and offers it to the game
// as a video source. Creation claims the shared instance and registers it, then the start
// subscribes to the network and initializes it. Load and show requests go out through the network
// module, and the result of a video comes back through OnAdFinish, where the reward is given.
KERB_REGISTER_COMPONENT(VideoAdsManager)

void VideoAdsManager::Reflect(ClassBuilder<VideoAdsManager>& c) {
  c.Field("Game_Id", &VideoAdsManager::Game_Id)
      .Field("Interstitial_Placement_Id", &VideoAdsManager::Interstitial_Placement_Id)
      .Field("Banner_Placement_Id", &VideoAdsManager::Banner_Placement_Id)
      .Field("Video_Placement_Id", &VideoAdsManager::Video_Placement_Id)
      .Field("TestAds", &VideoAdsManager::TestAds)
      .Operation("LoadInterstitialAd", &VideoAdsManager::LoadInterstitialAd)
      .Operation("LoadVideoAd", &VideoAdsManager::LoadVideoAd)
      .Operation("ShowInterstitialAd", &VideoAdsManager::ShowInterstitialAd)
      .Operation("LoadBanner", &VideoAdsManager::LoadBanner)
      .Operation("HideBanner", &VideoAdsManager::HideBanner)
      .Operation("ShowBannerAd", &VideoAdsManager::ShowBannerAd)
      .Operation("ShowRewardedVideo", &VideoAdsManager::ShowRewardedVideo);
}

void VideoAdsManager::OnCreate() {
  // An instance already being destroyed does not count as live, so a new one can take its place.
  if (VideoAdsManager* live = Instance.get(); live && live != this && !live->destroying()) {
    // OnStart and OnDestroyed check this flag, so a copy never touches the live manager's
    // listener, registration or Instance.
    duplicate_ = true;
    world().Destroy(&gameObject());
    return;
  }
  Instance = this;
  world().DontDestroyOnLoad(&gameObject());
  // The networks (and their settings object for input scripts) are there from the scene's load.
  world().Module<AdNetworks>().Start();
  VideoAds::RegisterSecond(this);
}

void VideoAdsManager::OnStart() {
  if (duplicate_) return;
  // Subscribed before Initialize, so notifications raised while the network starts also arrive.
  Network().AddListener(this);
  listening_ = true;
  Network().Initialize(Game_Id, TestAds);
}

void VideoAdsManager::OnDestroyed() {
  if (duplicate_) return;
  // False if the manager goes away before OnStart ran, when there is no listener to remove.
  if (listening_)
    if (auto* networks = world().FindModule<AdNetworks>()) networks->second().RemoveListener(this);
  VideoAds::Unregister(this);
  // A successor may have claimed Instance while this one was being destroyed; its claim must stay.
  if (Instance.get() == this) Instance = nullptr;
}

PlacementAdNetwork& VideoAdsManager::Network() { return world().Module<AdNetworks>().second(); }

void VideoAdsManager::LoadInterstitialAd() { Network().Load(Interstitial_Placement_Id); }
void VideoAdsManager::LoadVideoAd() { Network().Load(Video_Placement_Id); }
void VideoAdsManager::ShowInterstitialAd() { Network().Show(); }

// Leaves the banner hidden; ShowBannerAd brings it up.
void VideoAdsManager::LoadBanner() {
  PlacementAdNetwork& net = Network();
  net.LoadBanner(Banner_Placement_Id);
  net.SetBannerPosition(BannerPosition::TopCenter);
  net.HideBanner(true);
}

void VideoAdsManager::HideBanner() { Network().HideBanner(true); }
void VideoAdsManager::ShowBannerAd() { Network().ShowBanner(Banner_Placement_Id); }

bool VideoAdsManager::IsVideoAdReady() { return Network().IsReady(Video_Placement_Id); }

// Without a ready video the press only starts a load. OnAdReady does nothing, so the player has to
// press again.
void VideoAdsManager::ShowRewardedVideo() {
  if (Network().IsReady(Video_Placement_Id))
    Network().Show(Video_Placement_Id);
  else
    LoadVideoAd();
}

void VideoAdsManager::OnAdReady(const std::string&) {}
void VideoAdsManager::OnAdError(const std::string&) {}
void VideoAdsManager::OnAdStart(const std::string&) {}

// The end of any other placement, such as the interstitial, is ignored and earns nothing.
void VideoAdsManager::OnAdFinish(const std::string& placementId, ShowResult result) {
  if (placementId != Video_Placement_Id) return;
  switch (result) {
    case ShowResult::Failed: Log::Info("Ad is Not Available"); break;
    case ShowResult::Skipped: Log::Info("Please WatchFull Video"); break;
    case ShowResult::Finished: MainUtility::GiveRewardIn(world().store()); break;
  }
}

}  // namespace kerb
