// The first network's manager: one live instance, banner, interstitial and rewarded-video
// requests, the log line of every notification and the reward of a watched video.
#include "game/ads/AdsManager.h"

#include "engine/ui/RectTransform.h"
#include "game/state/Interstitials.h"
#include "tests/game/ads/AdsFixture.h"

namespace kerb::test {
namespace {

// A scene with one manager and an id for each of its three ad units. The fields left out keep the
// component's defaults, so a test that needs test ads or a banner at start loads scene text of its
// own.
const char* kManager = R"({"objects": [{"name": "Ads", "components": [{"type": "AdsManager", "fields": {
    "ANDROID_AppId": "app", "ANDROID_BannerId": "banner", "ANDROID_InterstitialId": "inter",
    "ANDROID_RewardedId": "video"}}]}]})";

class AdsManagerTest : public AdsFixture {
 protected:
  // Loads the scene and steps one frame so the manager's start has run, then hands back whichever
  // manager is live. If an earlier one survived the load, that one is returned and not the new
  // copy, so a test that wants a fresh manager must destroy the old one first.
  AdsManager* Manager() {
    Load(kManager);
    Frames(1);
    return AdsManager::instance.get();
  }
  // Collects the banners standing on the simulated ad screen, found by object name. One already
  // marked for destruction is skipped, since it may still be among the children and would make a
  // replaced banner count twice.
  std::vector<RectTransform*> Banners() {
    std::vector<RectTransform*> out;
    for (Transform* t : Ads().screen().Root().transform().children())
      if (t->gameObject().name() == "Banner" && !t->gameObject().destroying())
        out.push_back(t->gameObject().GetComponent<RectTransform>());
    return out;
  }
};

TEST_F(AdsManagerTest, ALaterCopyRemovesItselfAndTheLiveOneStays) {
  AdsManager* live = Manager();
  ASSERT_TRUE(live);
  EXPECT_EQ(Interstitials::Current(), live);
  Load(kManager);  // another scene with its own manager
  Frames(2);
  EXPECT_EQ(AdsManager::instance.get(), live);
  EXPECT_EQ(W().FindComponents<AdsManager>().size(), 1u);
  EXPECT_EQ(Interstitials::Current(), live) << "the newcomer's removal leaves the slots to the live one";
  // The live manager's own removal must empty both the static reference and the interstitial slot,
  // or callers of either would reach a destroyed object.
  W().Destroy(&live->gameObject());
  Frames(1);
  EXPECT_FALSE(AdsManager::instance);
  EXPECT_EQ(Interstitials::Current(), nullptr);
}

// Calls the handlers straight through member pointers with a null sender, so no ad has to be
// running. All get the same failure arguments, and just the three failure handlers put the message
// in their line.
TEST_F(AdsManagerTest, EveryNotificationLogsItsLine) {
  AdsManager* m = Manager();
  using H = void (AdsManager::*)(const void*, const AdEventArgs&);
  struct Case {
    H handler;
    const char* line;
  };
  AdEventArgs failure{"No fill"};
  for (const Case& c : std::vector<Case>{
           {&AdsManager::HandleAdLoaded, "HandleAdLoaded event received"},
           {&AdsManager::HandleAdFailedToLoad, "HandleFailedToReceiveAd event received with message: No fill"},
           {&AdsManager::HandleAdOpened, "HandleAdOpened event received"},
           {&AdsManager::HandleAdClosed, "HandleAdClosed event received"},
           {&AdsManager::HandleAdLeftApplication, "HandleAdLeftApplication event received"},
           {&AdsManager::HandleInterstitialLoaded, "HandleInterstitialLoaded event received"},
           {&AdsManager::HandleInterstitialFailedToLoad,
            "HandleInterstitialFailedToLoad event received with message: No fill"},
           {&AdsManager::HandleInterstitialOpened, "HandleInterstitialOpened event received"},
           {&AdsManager::HandleInterstitialClosed, "HandleInterstitialClosed event received"},
           {&AdsManager::HandleInterstitialLeftApplication, "HandleInterstitialLeftApplication event received"},
           {&AdsManager::HandleRewardBasedVideoLoaded, "HandleRewardBasedVideoLoaded event received"},
           {&AdsManager::HandleRewardBasedVideoFailedToLoad,
            "HandleRewardBasedVideoFailedToLoad event received with message: No fill"},
           {&AdsManager::HandleRewardBasedVideoOpened, "HandleRewardBasedVideoOpened event received"},
           {&AdsManager::HandleRewardBasedVideoStarted, "HandleRewardBasedVideoStarted event received"},
           {&AdsManager::HandleRewardBasedVideoClosed, "HandleRewardBasedVideoClosed event received"},
           {&AdsManager::HandleRewardBasedVideoLeftApplication,
            "HandleRewardBasedVideoLeftApplication event received"},
       }) {
    // Emptied for each case, so the count of one below proves that this handler wrote exactly one
    // line.
    Log::Clear();
    (m->*c.handler)(nullptr, failure);
    const auto lines = Log::Lines();
    // Fatal, because lines[0] is read next and an empty log has no such element.
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_EQ(lines[0].text, c.line);
    EXPECT_EQ(lines[0].level, LogLevel::Info);
  }
  Log::Clear();
  // The store starts at 1400, so the fixed reward gives 1600, where adding the granted 3 would
  // give 1403.
  m->HandleRewardBasedVideoRewarded(nullptr, {"", "gems", 3});
  EXPECT_TRUE(Log::Lines().empty()) << "the reward logs nothing";
  EXPECT_EQ(Coins(), 1600) << "whatever the network grants, 200 coins";
}

TEST_F(AdsManagerTest, StartSubscribesTheVideoAndRequestsTheBannerWhenAsked) {
  Load(R"({"objects": [{"name": "Ads", "components": [{"type": "AdsManager", "fields": {
      "ANDROID_BannerId": "banner", "loadBannerInStart": true, "bannerAdPosition": "Bottom"}}]}]})");
  Frames(1);
  AdsManager* m = AdsManager::instance.get();
  ASSERT_TRUE(m->rewardBasedVideo);
  // Exactly one subscriber: a second subscription would run the handler twice, and one watched
  // video would pay 400 coins instead of 200.
  EXPECT_EQ(m->rewardBasedVideo->OnAdRewarded.subscribers(), 1u);
  EXPECT_EQ(m->rewardBasedVideo->OnAdLeavingApplication.subscribers(), 1u);
  // The view exists as soon as the request is made. The ad itself needs the fixture's 0.5 s to
  // load, which the 0.6 s (36 frames) below outlasts.
  ASSERT_TRUE(m->bannerView);
  Seconds(0.6);
  EXPECT_TRUE(Log::Contains("HandleAdLoaded event received"));
  ASSERT_EQ(Banners().size(), 1u);
  EXPECT_EQ(Banners()[0]->anchorMin.y, 0) << "at the bottom";
}

TEST_F(AdsManagerTest, BannerRequestsReplaceTheBannerAndCustomSizesDropFractions) {
  AdsManager* m = Manager();
  m->RequestBanner();
  Seconds(0.6);
  ASSERT_EQ(Banners().size(), 1u);
  // Fractions are cut, not rounded: 320.9 by 50.5 becomes 320 by 50, and the offset 10.7, 0.2
  // becomes 10, 0. Rounding would give 321 and 11.
  m->RequestBanner(Vec2{320.9f, 50.5f}, Vec2{10.7f, 0.2f});
  Seconds(0.6);
  auto banners = Banners();
  ASSERT_EQ(banners.size(), 1u) << "the old banner went first";
  EXPECT_EQ(banners[0]->sizeDelta.x, 320);
  EXPECT_EQ(banners[0]->sizeDelta.y, 50);
  EXPECT_EQ(banners[0]->anchoredPosition.x, 10);
  EXPECT_EQ(banners[0]->anchoredPosition.y, 0);
  // The request without arguments takes its size from this field, so a banner 100 high replaces
  // the one 50 high.
  m->bannerAdsize = BannerAdSizes::LargeBanner_320x100;
  m->RequestBanner();
  Seconds(0.6);
  ASSERT_EQ(Banners().size(), 1u);
  EXPECT_EQ(Banners()[0]->sizeDelta.y, 100);
  m->RequestBanner(AdSize::Leaderboard, AdPosition::Top, true);
  Seconds(0.6);
  EXPECT_TRUE(Banners().empty()) << "requested hidden";
  m->ShowBannerAd();
  // One frame is far shorter than the 0.5 s load, so the banner that appears is the one already
  // loaded and not the fruit of a new request.
  Frames(1);
  ASSERT_EQ(Banners().size(), 1u);
  EXPECT_EQ(Banners()[0]->sizeDelta.x, 728);
  m->HideBannerAd();
  Frames(1);
  EXPECT_TRUE(Banners().empty());
  m->DestroyBannerAd();
  // The reference is cleared at once, with no frame stepped, so the three calls after this meet a
  // manager without a view.
  EXPECT_FALSE(m->bannerView);
  m->ShowBannerAd();  // no banner: nothing happens
  m->HideBannerAd();
  m->DestroyBannerAd();
}

TEST_F(AdsManagerTest, TestAdsUseTheTestBannerUnitExceptForCustomSizes) {
  // The configured banner unit is empty, so only a request with the test unit loads.
  Load(R"({"objects": [{"name": "Ads", "components": [{"type": "AdsManager", "fields": {"testAds": true}}]}]})");
  Frames(1);
  AdsManager* m = AdsManager::instance.get();
  m->RequestBanner();
  Seconds(0.6);
  EXPECT_TRUE(Log::Contains("HandleAdLoaded event received"));
  // Cleared so that the next match can come only from the second request and not from the first
  // one's line.
  Log::Clear();
  m->RequestBanner(AdSize::Standard, AdPosition::Top, false);
  Seconds(0.6);
  EXPECT_TRUE(Log::Contains("HandleAdLoaded event received"));
  Log::Clear();
  // The custom-size request keeps to the configured unit even with testAds on, and as that unit is
  // empty it ends in the failure notification.
  m->RequestBanner(Vec2{320, 50}, Vec2{0, 0});
  Seconds(0.6);
  EXPECT_TRUE(Log::Contains("HandleFailedToReceiveAd event received with message: Missing ad unit id"));
}

TEST_F(AdsManagerTest, InterstitialAskedToShowAtOnceShowsWhenLoadedNotBefore) {
  AdsManager* m = Manager();
  m->ShowInterstitial();  // none ever requested: nothing
  m->RequestInterstitial(true);
  // Two frames are about 0.03 s of the 0.5 s load, so the wish to show is still pending here.
  Frames(2);
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::None);
  EXPECT_FALSE(m->IsInterstitialReady());
  Seconds(0.6);
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::Interstitial);
  Frames(1);
  EXPECT_TRUE(Log::Contains("HandleInterstitialOpened event received"));
  Ads().screen().Close();
  Frames(2);
  EXPECT_TRUE(Log::Contains("HandleInterstitialClosed event received"));
}

TEST_F(AdsManagerTest, LevelEndShowsALoadedInterstitialThroughTheSlot) {
  AdsManager* m = Manager();
  m->RequestInterstitial(false);
  Seconds(0.6);
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::None) << "loaded, not shown";
  ASSERT_TRUE(Interstitials::Current()->IsInterstitialLoaded());
  Interstitials::Current()->ShowInterstitial();
  EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::Interstitial);
  EXPECT_FALSE(m->IsInterstitialReady());
}

TEST_F(AdsManagerTest, RewardedVideoWatchedSkippedOrFailed) {
  struct Case {
    VideoEnd end;
    int coins;
    const char* line;
  };
  for (const Case& c : std::vector<Case>{
           {VideoEnd::Watched, 1600, "HandleRewardBasedVideoClosed event received"},
           {VideoEnd::Skipped, 1400, "HandleRewardBasedVideoClosed event received"},
           {VideoEnd::Failed, 1400, "HandleRewardBasedVideoFailedToLoad event received with message: The video could not be played"},
       }) {
    SCOPED_TRACE(c.line);
    // The store outlives each case's manager, so the 200 coins of the watched case must be taken
    // back before the next one.
    store->SetInt("Coins", 1400);
    AdsManager* m = Manager();
    Ads().settings().first.videoEnd = c.end;
    m->ShowRewardBasedVideo();  // none loaded: a request
    EXPECT_EQ(m->adUnitId, "video");
    Frames(1);
    EXPECT_EQ(Ads().screen().showing(), SimulatedAdScreen::Showing::None);
    // The first call only requested, so the load has to finish before the second call can play
    // anything.
    Seconds(0.6);
    ASSERT_TRUE(m->IsVideoAdReady());
    m->ShowRewardBasedVideo();
    // 3 s outlast the 2 s video, so its end and any reward have been handled when the coins are
    // read.
    Seconds(3);
    EXPECT_EQ(Coins(), c.coins);
    EXPECT_TRUE(Log::Contains(c.line));
    EXPECT_FALSE(m->IsVideoAdReady()) << "nothing requests a new one on its own";
    // A live manager survives scene loads and makes later copies remove themselves, so it must go
    // before the next case calls Manager(). The frame after this carries out the removal.
    W().Destroy(&m->gameObject());
    Frames(1);
  }
}

}  // namespace
}  // namespace kerb::test
