// The shipped menu scene: first-run values, one manager of each network after two loads, the
// free-coins button's reward, the settings and controls panels, and the vehicle buttons.
#include "engine/platform/AdNetworks.h"
#include "engine/ui/Button.h"
#include "game/ads/AdsManager.h"
#include "game/ads/VideoAdsManager.h"
#include "game/state/MainUtility.h"
#include "game/state/Settings.h"
#include "tests/game/ads/AdsFixture.h"

namespace kerb::test {
namespace {

// Runs the shipped scene on an empty store. The short ad timings were set through the world that
// SetUp discards, so the waits here are longer: 1.2 s for a load and 6 s for a video.
class MainMenuSceneTest : public AdsFixture {
 protected:
  void SetUp() override {
    AdsFixture::SetUp();
    // The old world was given a bare pointer to the old store, so it must be gone before the store
    // is replaced.
    world.reset();
    store = ProgressStore::InMemory();  // empty: a first run
    WorldOptions o;
    o.store = store.get();
    world = std::make_unique<World>(o);
    Result<void> r = world->LoadScene("MainMenu");
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a loaded
    // menu.
    ASSERT_TRUE(r.ok()) << r.error();
  }
  // Gives null both when nothing is found at the path and when the object has no Button. A panel
  // that is not open is not found either, so open it and step a frame before asking for its
  // buttons.
  Button* ButtonAt(const std::string& path) {
    GameObject* o = W().Find(path);
    return o ? o->GetComponent<Button>() : nullptr;
  }
};

TEST_F(MainMenuSceneTest, FirstStartWritesTheTenValuesAndShowsTheMenu) {
  Frames(10);
  EXPECT_EQ(store->All().size(), 10u);
  // SetUp left the store empty, so these 1400 coins come from the first run and not from the
  // fixture.
  EXPECT_EQ(store->GetInt("Coins"), 1400);
  ASSERT_TRUE(W().Find("Canvas/MainPanel"));
  EXPECT_EQ(W().Find("Canvas/Coins/Value")->GetComponent<UIText>()->text, "1400");
}

TEST_F(MainMenuSceneTest, TwoLoadsLeaveOneManagerOfEach) {
  Frames(2);
  AdsManager* first = AdsManager::instance.get();
  VideoAdsManager* second = VideoAdsManager::Instance.get();
  ASSERT_TRUE(first && second);
  // The scene brings its own pair of managers again. Both newcomers must remove themselves, and
  // the pointers taken before the load must still be the live ones.
  ASSERT_TRUE(W().LoadScene("MainMenu").ok());
  Frames(2);
  EXPECT_EQ(W().FindComponents<AdsManager>().size(), 1u);
  EXPECT_EQ(W().FindComponents<VideoAdsManager>().size(), 1u);
  EXPECT_EQ(AdsManager::instance.get(), first);
  EXPECT_EQ(VideoAdsManager::Instance.get(), second);
}

TEST_F(MainMenuSceneTest, FreeCoinsPaysForAWatchedVideoOnly) {
  // The menu asks for the first network's video at start; it is loaded a second later.
  Seconds(1.2);
  Button* freeCoins = ButtonAt("Canvas/MainPanel/FreeCoinsButton");
  ASSERT_TRUE(freeCoins);
  freeCoins->Click();
  Seconds(6);
  EXPECT_EQ(store->GetInt("Coins"), 1600);
  EXPECT_EQ(W().Find("Canvas/Coins/Value")->GetComponent<UIText>()->text, "1600");
  // Next press: the first network has none loaded, so the second network loads its own.
  Ads().settings().second.videoEnd = VideoEnd::Skipped;
  // This press only starts the second network's load. The press after the wait plays the video,
  // which is skipped, so the coins stay at 1600.
  freeCoins->Click();
  Seconds(1.2);
  freeCoins->Click();
  Seconds(6);
  EXPECT_EQ(store->GetInt("Coins"), 1600);
  // This line comes from the second network's manager, which shows that its video was the one
  // played.
  EXPECT_TRUE(Log::Contains("Please WatchFull Video"));
}

TEST_F(MainMenuSceneTest, SettingsAndControlsPanelsOpenAndWork) {
  Frames(1);
  ButtonAt("Canvas/MainPanel/SettingsButton")->Click();
  Frames(1);
  EXPECT_FALSE(W().Find("Canvas/MainPanel"));
  ASSERT_TRUE(W().Find("Canvas/SettingsPanel"));
  EXPECT_EQ(store->GetInt("Resolution"), 720);
  ButtonAt("Canvas/SettingsPanel/Fantastic")->Click();
  // The stored value and the label change within the click, while switching panels is given a
  // frame before it is checked.
  EXPECT_EQ(store->GetInt("Quality"), 5);
  EXPECT_EQ(W().Find("Canvas/SettingsPanel/QualityState")->GetComponent<UIText>()->text, "Fantastic");
  ButtonAt("Canvas/SettingsPanel/Res1080")->Click();
  EXPECT_EQ(store->GetInt("Resolution"), 1080);
  ButtonAt("Canvas/SettingsPanel/Back")->Click();
  Frames(1);
  ButtonAt("Canvas/MainPanel/ControlsButton")->Click();
  Frames(1);
  // Choosing a control scheme also closes the panel, with no Back press needed.
  ButtonAt("Canvas/ControlsPanel/Tilt")->Click();
  Frames(1);
  EXPECT_EQ(store->GetInt("Controll"), 2);
  EXPECT_TRUE(W().Find("Canvas/MainPanel")) << "back on the main panel";
}

TEST_F(MainMenuSceneTest, VehicleButtonsOpenTheirGarages) {
  struct Case {
    const char* button;
    const char* garage;
  };
  for (const Case& c : {Case{"CarButton", "Garage Car"}, Case{"BusButton", "Garage Bus"}, Case{"TruckButton", "Garage Truck"}}) {
    // The click leaves the menu for a garage, so each case has to load the menu again to find its
    // button.
    ASSERT_TRUE(W().LoadScene("MainMenu").ok());
    Frames(1);
    ButtonAt(std::string("Canvas/MainPanel/") + c.button)->Click();
    Frames(1);
    EXPECT_EQ(W().ActiveSceneName(), c.garage) << c.button;
    EXPECT_FALSE(Log::Contains(LogLevel::Error, "MainUtility.LoadLevel")) << c.button;
  }
}

TEST_F(MainMenuSceneTest, TheMenuShowsABannerOnceItLoads) {
  Seconds(1.2);
  EXPECT_TRUE(Log::Contains("HandleAdLoaded event received"));
  int banners = 0;
  for (Transform* t : Ads().screen().Root().transform().children())
    if (t->gameObject().name() == "Banner") ++banners;
  EXPECT_EQ(banners, 1);
}

}  // namespace
}  // namespace kerb::test
