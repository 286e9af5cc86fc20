// The ads test panel: each button reaches the live manager; with none, the buttons do nothing.
#include "game/ads/AdsTestPanel.h"

#include "game/ads/AdsManager.h"
#include "tests/game/ads/AdsFixture.h"

namespace kerb::test {
namespace {

using AdsTestPanelTest = AdsFixture;

// The panel holds no ads itself, so each press is checked on the manager or the ad screen. The
// steps share one world, and the interstitial is closed before the banner and video steps begin.
TEST_F(AdsTestPanelTest, ButtonsDriveTheLiveManager) {
  Load(R"({"objects": [
    {"name": "Ads", "components": [{"type": "AdsManager", "fields": {"ANDROID_BannerId": "b",
        "ANDROID_InterstitialId": "i", "ANDROID_RewardedId": "v"}}]},
    {"name": "Panel", "components": [{"type": "AdsTestPanel", "fields": {"sceneToLoad": "No Such Scene"}}]}]})");
  Frames(1);
  AdsTestPanel* panel = W().FindComponent<AdsTestPanel>();
  AdsManager* m = AdsManager::instance.get();
  panel->LoadInterstitial();
  Seconds(0.6);
  EXPECT_TRUE(m->IsInterstitialReady());
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::None) << "loaded, not shown";
  panel->ShowInterstitial();
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::Interstitial);
  Ads().screen().Close();
  panel->LoadBanner();
  Seconds(0.6);
  ASSERT_TRUE(m->bannerView);
  EXPECT_TRUE(Log::Contains("HandleAdLoaded event received"));
  panel->HideBanner();
  panel->ShowBanner();
  panel->DestroyBanner();
  EXPECT_FALSE(m->bannerView);
  panel->ShowRewardedVideo();  // none loaded: requested
  // 36 frames cover the 0.5 s load, so the button's request has become a ready video.
  Seconds(0.6);
  EXPECT_TRUE(m->IsVideoAdReady());
  // The scene name is unknown, so the load is refused with an error and the active scene stays
  // "Scene", the name the fixture's Load gives.
  panel->SceneLoad();
  Frames(1);
  EXPECT_EQ(W().ActiveSceneName(), "Scene");
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "AdsTestPanel.SceneLoad: 'No Such Scene' is not a scene of the game"));
}

TEST_F(AdsTestPanelTest, WithoutAManagerTheButtonsDoNothing) {
  Load(R"({"objects": [{"name": "Panel", "components": [{"type": "AdsTestPanel"}]}]})");
  Frames(1);
  AdsTestPanel* panel = W().FindComponent<AdsTestPanel>();
  panel->LoadInterstitial();
  panel->ShowBanner();
  panel->ShowRewardedVideo();
  // Longer than a load takes, so an ad wrongly requested by one of the presses would have had time
  // to arrive.
  Seconds(0.6);
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::None);
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "no AdsManager is running"));
}

}  // namespace
}  // namespace kerb::test
