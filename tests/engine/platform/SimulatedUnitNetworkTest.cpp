// The first network's stand-in: delayed loads that succeed or fail, shows that use the ad up,
// videos that end watched, skipped or failed, and the ads on their canvas.
#include "engine/base/Json.h"
#include "engine/platform/SimulatedUnitNetwork.h"

#include <gtest/gtest.h>

#include "engine/platform/AdNetworks.h"
#include "engine/platform/SimulatedAds.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"

namespace kerb {
namespace {

// Drives a simulated ad network frame by frame and compares the events it raises with an expected
// list. The fixture owns a World and takes the ad module and its first network from it; tests
// adjust the module's settings, load an ad, step the world, and then read the recorded event names
// or the state of the ad screen. Settings have to be in place before LoadAd, because the outcome
// of a load is expected to be fixed at that call. Waits are chosen to end clearly before or after
// a configured delay, so one frame more or less does not matter.
constexpr float kFrame = 1.0f / 60.0f;

class SimulatedUnitNetworkTest : public ::testing::Test {
 protected:
  World world;
  // world has to be declared first: members are initialised in order, and both references below
  // are taken from it.
  AdNetworks& ads = world.Module<AdNetworks>();
  UnitAdNetwork& net = ads.first();
  std::vector<std::string> heard;

  void Seconds(double s) {
    // Rounds to the nearest whole frame. As a float, 1/60 comes out slightly too large, so 0.1 /
    // kFrame is just under 6 and a plain cast would give 5 steps; adding 0.5 gives 6.
    for (int i = 0, n = static_cast<int>(s / kFrame + 0.5); i < n; ++i) world.Step(kFrame);
  }
  // The label is captured by value because the handler runs after this call has returned. A
  // message follows a colon, as in "failed:Offline"; an event without one is recorded as its label
  // alone.
  AdEvent::Handler Note(std::string what) {
    return [this, what](const void*, const AdEventArgs& a) {
      heard.push_back(what + (a.message.empty() ? "" : ":" + a.message));
    };
  }
  // Events from different ads land in one list with no mark of their source, so a test that
  // listens to two ads also checks the order between them.
  template <class Ad>
  void Listen(Ad& ad) {
    ad.OnAdLoaded.Subscribe(Note("loaded"));
    ad.OnAdFailedToLoad.Subscribe(Note("failed"));
    ad.OnAdOpening.Subscribe(Note("opening"));
    ad.OnAdClosed.Subscribe(Note("closed"));
    ad.OnAdLeavingApplication.Subscribe(Note("left"));
  }
  // Active state is not looked at: hiding a banner has to take its object off the canvas, or mark
  // it as destroying, for the count to fall.
  int BannersOnScreen() {
    GameObject& root = ads.screen().Root();
    int n = 0;
    for (Transform* t : root.transform().children())
      if (t->gameObject().name() == "Banner" && !t->gameObject().destroying()) ++n;
    return n;
  }
};

TEST_F(SimulatedUnitNetworkTest, BannerLoadsAfterTheDelayAndShowsHidesAndGoes) {
  ads.settings().first.loadSeconds = 0.5;
  auto banner = net.CreateBanner("unit", AdSize::Standard, AdPosition::Bottom);
  Listen(*banner);
  banner->LoadAd(AdRequest{});
  // 24 of the 30 frames that the load takes; the next wait brings the total to 36.
  Seconds(0.4);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(BannersOnScreen(), 0);
  Seconds(0.2);
  EXPECT_EQ(heard, std::vector<std::string>{"loaded"});
  EXPECT_EQ(BannersOnScreen(), 1) << "a loaded banner shows itself";
  banner->Hide();
  world.Step(kFrame);
  EXPECT_EQ(BannersOnScreen(), 0);
  banner->Show();
  world.Step(kFrame);
  EXPECT_EQ(BannersOnScreen(), 1);
  banner->Destroy();
  world.Step(kFrame);
  EXPECT_EQ(BannersOnScreen(), 0);
  banner->Show();
  world.Step(kFrame);
  EXPECT_EQ(BannersOnScreen(), 0) << "a destroyed banner stays gone";
}

TEST_F(SimulatedUnitNetworkTest, FailedLoadsCarryTheirMessage) {
  ads.settings().first.loadSeconds = 0;
  ads.settings().first.loadFails = true;
  ads.settings().first.failMessage = "Offline";
  auto banner = net.CreateBanner("unit", AdSize::Standard, AdPosition::Top);
  Listen(*banner);
  banner->LoadAd(AdRequest{});
  // Switched back before a single frame has run, yet the banner must still report "Offline": what
  // counts is the setting at LoadAd. It also means the interstitial below has to fail for a reason
  // of its own.
  ads.settings().first.loadFails = false;
  auto noUnit = net.CreateInterstitial("");
  Listen(*noUnit);
  noUnit->LoadAd(AdRequest{});
  Seconds(0.1);
  EXPECT_EQ(heard, (std::vector<std::string>{"failed:Offline", "failed:Missing ad unit id"}));
  EXPECT_FALSE(noUnit->IsLoaded());
  EXPECT_EQ(BannersOnScreen(), 0);
}

// A designer who blanks the message still asked for failing loads: they must not load.
TEST_F(SimulatedUnitNetworkTest, AFailingNetworkFailsWithAnEmptyMessageToo) {
  ads.settings().first.loadSeconds = 0;
  ads.settings().first.loadFails = true;
  ads.settings().first.failMessage = "";
  auto ad = net.CreateInterstitial("unit");
  Listen(*ad);
  ad->LoadAd(AdRequest{});
  Seconds(0.1);
  // Note adds a colon only when there is a message, so the bare label also shows that no other
  // text was put in its place.
  EXPECT_EQ(heard, std::vector<std::string>{"failed"});
  EXPECT_FALSE(ad->IsLoaded());
}

TEST_F(SimulatedUnitNetworkTest, InterstitialShowsOnlyWhenLoadedAndIsUsedUp) {
  ads.settings().first.loadSeconds = 0.2;
  // With 0 the ad must not close by itself, which the two-second wait below checks.
  ads.settings().first.interstitialSeconds = 0;
  auto ad = net.CreateInterstitial("unit");
  Listen(*ad);
  // This early call must leave no trace in heard either: the final list starts with "loaded".
  ad->Show();
  world.Step(kFrame);
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::None) << "nothing loaded, nothing shown";
  ad->LoadAd(AdRequest{});
  Seconds(0.3);
  ASSERT_TRUE(ad->IsLoaded());
  ad->Show();
  Seconds(0.1);
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::Interstitial);
  EXPECT_FALSE(ad->IsLoaded()) << "a show uses the ad up";
  Seconds(2);
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::Interstitial) << "stays until closed";
  ads.screen().Close();
  Seconds(0.1);
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::None);
  EXPECT_EQ(heard, (std::vector<std::string>{"loaded", "opening", "closed"}));
}

TEST_F(SimulatedUnitNetworkTest, InterstitialClosesItselfAfterItsTime) {
  ads.settings().first.loadSeconds = 0;
  ads.settings().first.interstitialSeconds = 1;
  auto ad = net.CreateInterstitial("unit");
  Listen(*ad);
  ad->LoadAd(AdRequest{});
  Seconds(0.1);
  ad->Show();
  // 54 of the 60 frames in one second; the 0.3 s after it bring the total to 72, past the closing
  // time.
  Seconds(0.9);
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::Interstitial);
  Seconds(0.3);
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::None);
  EXPECT_EQ(heard.back(), "closed");
}

TEST_F(SimulatedUnitNetworkTest, RewardedVideoEndsWatchedSkippedOrFailed) {
  struct Case {
    VideoEnd end;
    std::vector<std::string> heard;
  };
  for (const Case& c : std::vector<Case>{
           {VideoEnd::Watched, {"loaded", "opening", "started", "rewarded", "closed"}},
           {VideoEnd::Skipped, {"loaded", "opening", "started", "closed"}},
           {VideoEnd::Failed, {"loaded", "failed:The video could not be played"}},
       }) {
    SCOPED_TRACE(static_cast<int>(c.end));
    // One world per case, so neither settings nor a loaded video carry over to the next. The
    // fixture's Seconds and Note are tied to its own world and list, hence the local versions
    // here.
    World w;
    AdNetworks& a = w.Module<AdNetworks>();
    a.settings().first.loadSeconds = 0.5;
    a.settings().first.videoSeconds = 2;
    a.settings().first.skipAfterSeconds = 1;
    // No case calls Skip(): this setting alone decides how the video ends.
    a.settings().first.videoEnd = c.end;
    RewardedVideoAd& video = a.first().RewardedVideo();
    std::vector<std::string> got;
    auto note = [&got](std::string what) {
      return [&got, what](const void*, const AdEventArgs& args) {
        got.push_back(what + (args.message.empty() ? "" : ":" + args.message));
      };
    };
    video.OnAdLoaded.Subscribe(note("loaded"));
    video.OnAdFailedToLoad.Subscribe(note("failed"));
    video.OnAdOpening.Subscribe(note("opening"));
    video.OnAdStarted.Subscribe(note("started"));
    video.OnAdRewarded.Subscribe(note("rewarded"));
    video.OnAdClosed.Subscribe(note("closed"));
    video.LoadAd(AdRequest{}, "unit");
    // 40 frames are about 0.67 s, past the 0.5 s load; the 180 frames after Show are 3 s, past the
    // 2 s video.
    for (int i = 0; i < 40; ++i) w.Step(kFrame);
    ASSERT_TRUE(video.IsLoaded());
    video.Show();
    // Checked before any further step: Show uses the video up at once, even in the case where
    // playback fails.
    EXPECT_FALSE(video.IsLoaded());
    for (int i = 0; i < 60 * 3; ++i) w.Step(kFrame);
    EXPECT_EQ(got, c.heard);
    EXPECT_EQ(a.screen().showing(), SimulatedAdScreen::Showing::None);
  }
}

TEST_F(SimulatedUnitNetworkTest, TheVideosCountdownAndSkipButtonAreOnScreen) {
  ads.settings().first.loadSeconds = 0;
  ads.settings().first.videoSeconds = 3;
  RewardedVideoAd& video = net.RewardedVideo();
  video.OnAdRewarded.Subscribe(Note("rewarded"));
  video.OnAdClosed.Subscribe(Note("closed"));
  video.LoadAd(AdRequest{}, "unit");
  Seconds(0.1);
  video.Show();
  Seconds(0.5);
  // 2.5 s are left and the text says 3; a second later 1.5 s are left and it says 2, so the count
  // rounds up.
  EXPECT_EQ(ads.screen().countdown(), "Reward in 3 s");
  Seconds(1.0);
  EXPECT_EQ(ads.screen().countdown(), "Reward in 2 s");
  ads.screen().Skip();  // the player presses skip
  Seconds(0.1);
  EXPECT_EQ(heard, std::vector<std::string>{"closed"}) << "skipped: no reward";
}

TEST_F(SimulatedUnitNetworkTest, CustomBannerSitsAtItsPointsFromTheTopLeft) {
  ads.settings().first.loadSeconds = 0;
  // The arguments are width, height, x and y. The y argument counts down from the top while
  // anchoredPosition.y counts up, so 20 becomes -20 with the anchor at y = 1.
  auto banner = net.CreateBanner("unit", 300, 60, 10, 20);
  banner->LoadAd(AdRequest{});
  Seconds(0.1);
  ASSERT_EQ(BannersOnScreen(), 1);
  GameObject* b = nullptr;
  for (Transform* t : ads.screen().Root().transform().children())
    if (t->gameObject().name() == "Banner") b = &t->gameObject();
  ASSERT_TRUE(b);
  RectTransform* rt = b->GetComponent<RectTransform>();
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->anchorMin.x, 0);
  EXPECT_EQ(rt->anchorMin.y, 1);
  EXPECT_EQ(rt->anchoredPosition.x, 10);
  EXPECT_EQ(rt->anchoredPosition.y, -20);
  EXPECT_EQ(rt->sizeDelta.x, 300);
  EXPECT_EQ(rt->sizeDelta.y, 60);
}

TEST_F(SimulatedUnitNetworkTest, TheAdsCanvasOutlivesSceneLoads) {
  world.LoadSceneJson("A", R"({"objects": [{"name": "Thing"}]})");
  // Taken while scene A is loaded and compared by address later, so merely finding some object
  // with the right name is not enough.
  GameObject* root = &ads.screen().Root();
  world.LoadSceneJson("B", R"({"objects": []})");
  // Gives objects that leave with scene A a frame to go before the canvas is looked up.
  world.Step(kFrame);
  EXPECT_EQ(world.Find("SimulatedAds"), root);
  EXPECT_TRUE(root->GetComponent<SimulatedAds>());
}

}  // namespace
}  // namespace kerb

namespace kerb {
namespace {

// Clicks on the ads report the click-through: banner opening, leaving and closed; the
// interstitial leaving and then closed; the video leaving while it plays on.
TEST_F(SimulatedUnitNetworkTest, ClicksOnTheAdsReportLeavingTheApplication) {
  ads.settings().first.loadSeconds = 0;
  ads.settings().first.interstitialSeconds = 0;
  auto banner = net.CreateBanner("unit", AdSize::Standard, AdPosition::Top);
  Listen(*banner);
  banner->LoadAd(AdRequest{});
  Seconds(0.1);
  GameObject* strip = nullptr;
  for (Transform* t : ads.screen().Root().transform().children())
    if (t->gameObject().name() == "Banner") strip = &t->gameObject();
  ASSERT_TRUE(strip);
  strip->GetComponent<Button>()->Click();
  Seconds(0.1);
  // A load on its own raises just "loaded", as the first banner test shows, so "opening" here is
  // the result of the click.
  EXPECT_EQ(heard, (std::vector<std::string>{"loaded", "opening", "left", "closed"}));

  heard.clear();
  auto ad = net.CreateInterstitial("unit");
  Listen(*ad);
  ad->LoadAd(AdRequest{});
  Seconds(0.1);
  ad->Show();
  Seconds(0.1);
  ads.screen().ClickAd();
  Seconds(0.1);
  EXPECT_EQ(heard, (std::vector<std::string>{"loaded", "opening", "left", "closed"}));
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::None);

  // Only two of the video's events are subscribed to, so its loading and opening go unrecorded and
  // "left" is the whole list after the click.
  heard.clear();
  RewardedVideoAd& video = net.RewardedVideo();
  video.OnAdLeavingApplication.Subscribe(Note("left"));
  video.OnAdRewarded.Subscribe(Note("rewarded"));
  video.LoadAd(AdRequest{}, "unit");
  Seconds(0.1);
  video.Show();
  Seconds(0.5);
  ads.screen().ClickAd();
  Seconds(0.1);
  EXPECT_EQ(heard, std::vector<std::string>{"left"});
  EXPECT_EQ(ads.screen().showing(), SimulatedAdScreen::Showing::Video) << "the video plays on";
  // Video length and ending are left at their defaults here. About 5.6 s have passed since Show by
  // the end of this wait, so a longer default video would break the last check.
  Seconds(5);
  EXPECT_EQ(heard.back(), "rewarded");
}

}  // namespace
}  // namespace kerb
