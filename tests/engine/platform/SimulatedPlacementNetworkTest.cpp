// The second network's stand-in: placements that load or fail, listeners on the main thread,
// shows that finish watched, skipped or failed, and the banner placement.
#include "engine/platform/SimulatedPlacementNetwork.h"

#include <gtest/gtest.h>

#include "engine/platform/AdNetworks.h"

namespace kerb {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Writes each callback down as a line of text, so a test can compare the whole sequence at once: a
// missing, extra or misplaced call fails it.
struct Recorder : PlacementListener {
  std::vector<std::string> heard;
  void OnAdReady(const std::string& p) override { heard.push_back("ready " + p); }
  void OnAdError(const std::string& m) override { heard.push_back("error " + m); }
  void OnAdStart(const std::string& p) override { heard.push_back("start " + p); }
  void OnAdFinish(const std::string& p, ShowResult r) override {
    heard.push_back("finish " + p + " " +
                    (r == ShowResult::Finished ? "finished" : r == ShowResult::Skipped ? "skipped" : "failed"));
  }
};

class SimulatedPlacementNetworkTest : public ::testing::Test {
 protected:
  // Declared first because the two references below are taken from it while the fixture is being
  // built.
  World world;
  AdNetworks& ads = world.Module<AdNetworks>();
  SimulatedPlacementNetwork& net = ads.simulatedSecond();
  Recorder rec;
  void SetUp() override {
    // A load takes 0.5 s, so the tests look just before and just after that moment. All times
    // count in world steps, not real time.
    ads.settings().second.loadSeconds = 0.5;
    ads.settings().second.videoSeconds = 2;
    ads.settings().second.skipAfterSeconds = 1;
    net.AddListener(&rec);
    net.Initialize("game", true);
  }
  void Seconds(double s) {
    // Adding 0.5 rounds to the nearest frame; cutting off could lose one to float error. 0.4 s
    // becomes 24 frames.
    for (int i = 0, n = static_cast<int>(s / kFrame + 0.5); i < n; ++i) world.Step(kFrame);
  }
};

TEST_F(SimulatedPlacementNetworkTest, ShowsFinishWatchedSkippedOrFailed) {
  struct Case {
    VideoEnd end;
    std::vector<std::string> heard;
  };
  for (const Case& c : std::vector<Case>{
           {VideoEnd::Watched, {"ready v", "start v", "finish v finished"}},
           {VideoEnd::Skipped, {"ready v", "start v", "finish v skipped"}},
           {VideoEnd::Failed, {"ready v", "finish v failed"}},
       }) {
    SCOPED_TRACE(static_cast<int>(c.end));
    rec.heard.clear();
    ads.settings().second.videoEnd = c.end;
    net.Load("v");
    Seconds(0.4);
    EXPECT_FALSE(net.IsReady("v"));
    // 0.4 + 0.2 = 0.6 s, past the 0.5 s load.
    Seconds(0.2);
    ASSERT_TRUE(net.IsReady("v"));
    net.Show("v");
    EXPECT_FALSE(net.IsReady("v")) << "a show uses the ad up";
    // Longer than the 2 s video, so every ending has arrived before the lines are compared.
    Seconds(3);
    EXPECT_EQ(rec.heard, c.heard);
  }
}

TEST_F(SimulatedPlacementNetworkTest, ShowingWhatIsNotReadyFailsAndErrorsAreHeard) {
  net.Show("v");
  Seconds(0.1);
  net.Show();
  Seconds(0.1);
  // Show() without a name found nothing ready and reports an empty placement, hence the two spaces
  // in the second line.
  EXPECT_EQ(rec.heard, (std::vector<std::string>{"finish v failed", "finish  failed"}));
  rec.heard.clear();
  ads.settings().second.loadFails = true;
  ads.settings().second.failMessage = "Offline";
  net.Load("v");
  Seconds(0.6);
  EXPECT_EQ(rec.heard, std::vector<std::string>{"error Offline"});
  EXPECT_FALSE(net.IsReady("v"));
}

TEST_F(SimulatedPlacementNetworkTest, DefaultShowTakesTheFirstReadyPlacement) {
  ads.settings().second.videoSeconds = 0.5;
  // Asked for 0.1 s ahead of "video", so it is also ready first. Both are ready by the time of the
  // show, which must use up only this one.
  net.Load("inter");
  Seconds(0.1);
  net.Load("video");
  Seconds(1);
  net.Show();
  Seconds(1);
  EXPECT_EQ(rec.heard, (std::vector<std::string>{"ready inter", "ready video", "start inter", "finish inter finished"}));
  EXPECT_TRUE(net.IsReady("video"));
}

TEST_F(SimulatedPlacementNetworkTest, RemovedListenersHearNothingMore) {
  net.Load("v");
  // Removed while the load is still running: the load completes all the same, but nobody is told.
  net.RemoveListener(&rec);
  Seconds(1);
  EXPECT_TRUE(rec.heard.empty());
  EXPECT_TRUE(net.IsReady("v"));
  EXPECT_EQ(net.listeners(), 0u);
}

TEST_F(SimulatedPlacementNetworkTest, WithoutAGameIdTheNetworkSaysSoAndLoadsNothing) {
  // A world of its own, because SetUp has already initialised the fixture's network with a game
  // id.
  World w;
  SimulatedPlacementNetwork& n = w.Module<AdNetworks>().simulatedSecond();
  Recorder r;
  n.AddListener(&r);
  n.Initialize("", false);
  n.Load("v");
  // Two seconds, time enough for a load with the default settings to have finished if one had been
  // started.
  for (int i = 0; i < 120; ++i) w.Step(kFrame);
  EXPECT_FALSE(n.IsInitialized());
  EXPECT_EQ(r.heard, (std::vector<std::string>{"error Missing game id", "error The network is not initialised"}));
}

TEST_F(SimulatedPlacementNetworkTest, BannerShowsOnceLoadedAndHidesWithItsDestroyFlag) {
  net.ShowBanner("b");
  Seconds(0.3);
  EXPECT_FALSE(net.bannerShown()) << "still loading";
  Seconds(0.3);
  EXPECT_TRUE(net.bannerShown());
  net.HideBanner(false);
  // One frame is enough to hide or to show again a banner that is kept, while a destroyed one
  // needs the full 0.5 s load.
  world.Step(kFrame);
  EXPECT_FALSE(net.bannerShown());
  net.ShowBanner("b");
  world.Step(kFrame);
  EXPECT_TRUE(net.bannerShown()) << "hidden without destroying: shown again at once";
  net.HideBanner(true);
  net.ShowBanner("b");
  world.Step(kFrame);
  EXPECT_FALSE(net.bannerShown()) << "destroyed: loads again first";
  Seconds(0.6);
  EXPECT_TRUE(net.bannerShown());
}

}  // namespace
}  // namespace kerb
