// The second network's manager: one live instance, the watch-video button's path through both
// networks, and the finish notification's three outcomes.
#include "game/ads/VideoAdsManager.h"

#include "engine/platform/SimulatedPlacementNetwork.h"
#include "game/ads/AdsManager.h"
#include "game/state/MainUtility.h"
#include "tests/game/ads/AdsFixture.h"

namespace kerb::test {
namespace {

// Both managers sit on one object, so destroying it removes both. The Shell names the Cash text as
// its coin display, which lets a test see a reward reach the screen as well as the store.
const char* kBoth = R"({"objects": [
  {"name": "Ads", "components": [{"type": "AdsManager", "fields": {"ANDROID_RewardedId": "video"}},
                                 {"type": "VideoAdsManager", "fields": {"Game_Id": "game"}}]},
  {"name": "Shell", "components": [{"type": "MainUtility", "fields": {"CashTxt": "Cash"}}]},
  {"name": "Cash", "components": [{"type": "UIText"}]}]})";

class VideoAdsManagerTest : public AdsFixture {
 protected:
  VideoAdsManager* Manager() {
    Load(kBoth);
    Frames(1);
    return VideoAdsManager::Instance.get();
  }
};

TEST_F(VideoAdsManagerTest, StartListensAndInitialisesTheLaterCopyGoes) {
  VideoAdsManager* live = Manager();
  ASSERT_TRUE(live);
  SimulatedPlacementNetwork& net = Ads().simulatedSecond();
  EXPECT_TRUE(net.IsInitialized());
  EXPECT_EQ(net.gameId(), "game");
  EXPECT_EQ(net.listeners(), 1u);
  Load(kBoth);
  Frames(2);
  EXPECT_EQ(VideoAdsManager::Instance.get(), live);
  EXPECT_EQ(W().FindComponents<VideoAdsManager>().size(), 1u);
  // Still one: a listener left behind by the removed copy would make it two.
  EXPECT_EQ(net.listeners(), 1u);
  W().Destroy(&live->gameObject());
  Frames(1);
  EXPECT_EQ(net.listeners(), 0u) << "a removed manager stops listening";
  EXPECT_FALSE(VideoAdsManager::Instance);
}

TEST_F(VideoAdsManagerTest, WatchButtonWithNothingLoadedLoadsTheSecondNetworksVideoThenShowsIt) {
  Manager();
  MainUtility* shell = MainUtility::instance.get();
  ASSERT_TRUE(shell);
  shell->ShowVideoAd();
  Frames(1);
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::None) << "nothing shown the first time";
  Seconds(0.6);
  EXPECT_TRUE(VideoAdsManager::Instance->IsVideoAdReady());
  // The first network has a unit id and the same 0.5 s load time, so a request to it would be
  // ready by now.
  EXPECT_FALSE(AdsManager::instance->IsVideoAdReady()) << "the first network was not asked";
  shell->ShowVideoAd();
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::Video);
  Seconds(3);
  EXPECT_EQ(Coins(), 1600);
  // The reward reaches the text through the running MainUtility as well as the store.
  EXPECT_EQ(W().Find("Cash")->GetComponent<UIText>()->text, "1600");
}

TEST_F(VideoAdsManagerTest, FinishOutcomesOfTheVideoPlacement) {
  struct Case {
    VideoEnd end;
    int coins;
    const char* line;  // null: none
  };
  for (const Case& c : std::vector<Case>{{VideoEnd::Watched, 1600, nullptr},
                                         {VideoEnd::Skipped, 1400, "Please WatchFull Video"},
                                         {VideoEnd::Failed, 1400, "Ad is Not Available"}}) {
    store->SetInt("Coins", 1400);
    VideoAdsManager* m = Manager();
    Ads().settings().second.videoEnd = c.end;
    m->LoadVideoAd();
    Seconds(0.6);
    // Drops the lines of start and loading, so the watched case can demand an empty log after the
    // video.
    Log::Clear();
    m->ShowRewardedVideo();
    Seconds(3);
    EXPECT_EQ(Coins(), c.coins);
    if (c.line) EXPECT_TRUE(Log::Contains(LogLevel::Info, c.line)) << c.line;
    else EXPECT_TRUE(Log::Lines().empty());
    // Without this the surviving manager would outlast the next load and the new copy would remove
    // itself. The frame that follows completes the removal.
    W().Destroy(&m->gameObject());
    Frames(1);
  }
}

TEST_F(VideoAdsManagerTest, OtherPlacementsAndOtherNotificationsDoNothing) {
  VideoAdsManager* m = Manager();
  Log::Clear();
  // Finished on another placement pays nothing. The same result for Rewarded_Android at the end
  // pays 200, so the placement id alone makes the difference.
  m->OnAdFinish("Interstitial_Android", ShowResult::Finished);
  m->OnAdFinish("Interstitial_Android", ShowResult::Failed);
  m->OnAdReady("Rewarded_Android");
  m->OnAdError("Offline");
  m->OnAdStart("Rewarded_Android");
  EXPECT_EQ(Coins(), 1400);
  EXPECT_TRUE(Log::Lines().empty());
  m->OnAdFinish("Rewarded_Android", ShowResult::Finished);
  EXPECT_EQ(Coins(), 1600);
}

// The reward must be written to the store without help from MainUtility, which goes with its scene
// while the video is still playing.
TEST_F(VideoAdsManagerTest, AWatchedVideoPaysAlsoWhenTheMenuIsGone) {
  VideoAdsManager* m = Manager();
  m->LoadVideoAd();
  Seconds(0.6);
  m->ShowRewardedVideo();
  Frames(1);
  // The player leaves the menu while the video plays; the managers stay.
  Load(R"({"objects": [{"name": "Level"}]})");
  // The video is 2 s long and has played one frame, so it ends well within these 3 s, in the new
  // scene.
  Seconds(3);
  EXPECT_FALSE(MainUtility::instance);
  EXPECT_EQ(Coins(), 1600);
}

TEST_F(VideoAdsManagerTest, BannerPlacementOperations) {
  VideoAdsManager* m = Manager();
  SimulatedPlacementNetwork& net = Ads().simulatedSecond();
  m->ShowBannerAd();
  Seconds(0.6);
  EXPECT_TRUE(net.bannerShown());
  m->HideBanner();
  Frames(1);
  EXPECT_FALSE(net.bannerShown());
  m->LoadBanner();  // loads, then hides with destroy: nothing stays up
  // Waits past the load time, so a banner that came up late would be seen.
  Seconds(0.6);
  EXPECT_FALSE(net.bannerShown());
}

}  // namespace
}  // namespace kerb::test
