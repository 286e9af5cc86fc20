// The menu shell: first-run defaults once, the panels, scene loads that refuse names of no
// scene, web addresses, quit, the stat bars and the reward that outlives the shell.
#include "game/state/MainUtility.h"

#include <unistd.h>

#include "engine/graphics/Camera.h"
#include "engine/platform/UrlOpener.h"
#include "game/state/VideoAds.h"
#include "tests/game/state/MenuFixture.h"

namespace kerb::test {
namespace {

// Loads a small menu scene into the fixture's world, steps a frame so the shell starts, then calls
// its operations and reads back the scene objects, the store or the log. The JSON ties the shell's
// fields to objects by path, and keeps Loading, Main and Garage hidden at first so that a test can
// see which of them gets shown. The store belongs to the fixture and not to the scene, so coins
// last from one load to the next within a test.
const char* kShell = R"({"objects": [
  {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
  {"name": "Canvas", "components": [
     {"type": "MainUtility", "fields": {"Loading": "Canvas/Loading", "MainMenuOBJ": "Canvas/Main",
        "CarSelectOBJ": "Canvas/Garage", "CashTxt": "Canvas/Cash", "SpeedImage": "Canvas/Garage/Speed",
        "BrakeingImg": "Canvas/Garage/Brake"}}],
   "children": [
     {"name": "Loading", "active": false},
     {"name": "Main", "active": false},
     {"name": "Panel"},
     {"name": "Cash", "components": [{"type": "UIText", "fields": {"text": "?"}}]},
     {"name": "Garage", "active": false, "children": [
        {"name": "Speed", "components": [{"type": "UIImage", "fields": {"type": "Filled"}}]},
        {"name": "Brake", "components": [{"type": "UIImage", "fields": {"type": "Filled"}}]}]}]}]})";

// Runs a call during the next frame, as a button does (scene loads then wait for the frame's end).
class CallNextFrame : public Component {
  KERB_COMPONENT(CallNextFrame)
 public:
  std::function<void()> call;
  void OnFrame() override {
    if (auto c = std::move(call)) c();
    // A moved-from std::function is in an unspecified state, so it is emptied here to make sure
    // the call runs just once.
    call = nullptr;
  }
};
KERB_REGISTER_COMPONENT(CallNextFrame)

class MainUtilityTest : public MenuFixture {
 protected:
  // Looks the shell up anew each time, because a pointer kept across a scene load would belong to
  // the scene that is gone.
  MainUtility* Shell() { return W().FindComponent<MainUtility>(); }
};

TEST_F(MainUtilityTest, FirstStartWritesTheTenDefaultsAndALaterStartNothing) {
  Load(kShell);
  Frames(1);
  EXPECT_EQ(store->All().size(), 10u);
  EXPECT_EQ(store->GetInt("Coins"), 1400);
  EXPECT_EQ(store->GetInt("FirstRun"), 3);
  EXPECT_EQ(MainUtility::instance.get(), Shell());
  // Any amount but 1400 will do: a second write of the defaults would then show.
  store->SetInt("Coins", 250);  // spent in the garage
  Load(kShell);
  Frames(1);
  EXPECT_EQ(store->GetInt("Coins"), 250);
  EXPECT_EQ(store->All().size(), 10u);
  EXPECT_EQ(Find("Canvas/Cash")->GetComponent<UIText>()->text, "250") << "the balance is shown at start";
}

TEST_F(MainUtilityTest, StartShowsTheMainPanelAndSetsTheMenuAspect) {
  Load(kShell);
  Frames(1);
  EXPECT_TRUE(Find("Canvas/Main")->activeSelf());
  EXPECT_FLOAT_EQ(Camera::main(W())->aspect(), 16.0f / 9.0f);
  MainUtility* shell = Shell();
  // The targets are random, so only their ranges can be checked.
  EXPECT_GE(shell->SpeedRandom, 0.3f);
  EXPECT_LE(shell->SpeedRandom, 0.9f);
  EXPECT_GE(shell->BrakeRandom, 0.3f);
  EXPECT_LE(shell->BrakeRandom, 0.7f);
}

TEST_F(MainUtilityTest, PanelOperations) {
  Load(kShell);
  Frames(1);
  MainUtility* shell = Shell();
  GameObject* panel = Find("Canvas/Panel");
  // Panel starts active in the JSON, so hiding it first makes every call in this sequence change
  // something.
  shell->SetFalse(panel);
  EXPECT_FALSE(panel->activeSelf());
  shell->SetTrue(panel);
  EXPECT_TRUE(panel->activeSelf());
  shell->ToggleObject(panel);
  EXPECT_FALSE(panel->activeSelf());
  shell->ToggleObject(panel);
  EXPECT_TRUE(panel->activeSelf());
  shell->SetTrue(nullptr);  // an empty button argument does nothing
  shell->ToggleObject(nullptr);
}

TEST_F(MainUtilityTest, LoadLevelShowsLoadingAndLoadsAKnownScene) {
  Load(kShell);
  Frames(1);
  auto* caller = Find("Canvas")->AddComponent<CallNextFrame>();
  bool loadingShown = false;
  caller->call = [&] {
    Shell()->LoadLevel("Other");
    // Read inside the call, because the Loading panel goes away with the old scene when the load
    // takes place at the frame's end.
    loadingShown = Shell()->Loading->activeSelf();
  };
  Frames(1);
  EXPECT_TRUE(loadingShown);
  EXPECT_EQ(W().ActiveSceneName(), "Other");
}

TEST_F(MainUtilityTest, NamesOfNoSceneAreRefusedAndTheScreenStays) {
  Scene("Sub", R"({"objects": []})");
  // Some of these would reach the real Other.json if joined to a folder: ../scenes/Other does so
  // from the scenes folder, and scenes/Other from the content folder. Finding a file is therefore
  // not enough to accept a name.
  for (const char* name : {"Garage Nowhere", "", "../scenes/Other", "scenes/Other", "scenes\\Other", "..", "Oth\ner"}) {
    SCOPED_TRACE(name);
    Load(kShell);
    Frames(1);
    // Cleared on each round, or the error logged for an earlier name would satisfy the check for
    // this one.
    Log::Clear();
    Shell()->LoadLevel(name);
    EXPECT_FALSE(Shell()->Loading->activeSelf()) << "no loading panel left up";
    // Loads wait for the end of a frame, so a wrongly accepted name would change the scene only
    // now.
    Frames(2);
    EXPECT_EQ(W().ActiveSceneName(), "Menu");
    EXPECT_TRUE(Log::Contains(LogLevel::Error, "is not a scene of the game"));
  }
}

TEST_F(MainUtilityTest, RewardAddsTwoHundredAndRefreshesTheText) {
  Load(kShell);
  Frames(1);
  Shell()->GiveReward();
  EXPECT_EQ(store->GetInt("Coins"), 1600);
  EXPECT_EQ(Find("Canvas/Cash")->GetComponent<UIText>()->text, "1600");
}

TEST_F(MainUtilityTest, RewardAfterTheShellIsGoneStillPays) {
  Load(kShell);
  Frames(1);
  W().LoadScene("Other");
  Frames(1);
  EXPECT_FALSE(MainUtility::instance) << "the last shell is gone with its scene";
  // Takes the store instead of a shell, so it can pay with no shell alive: 1400 + 200 = 1600.
  MainUtility::GiveRewardIn(W().store());
  EXPECT_EQ(store->GetInt("Coins"), 1600);
}

TEST_F(MainUtilityTest, RewardWithoutACoinTextStillPays) {
  // This shell has none of its fields set, so there is no text to refresh.
  Load(R"({"objects": [{"name": "Shell", "components": [{"type": "MainUtility"}]}]})");
  Frames(1);
  Shell()->GiveReward();
  EXPECT_EQ(store->GetInt("Coins"), 1600);
}

TEST_F(MainUtilityTest, StatBarsEaseTowardsTheirTargetsOnlyWhileTheGarageShows) {
  Load(kShell);
  Frames(1);
  MainUtility* shell = Shell();
  UIImage* speed = shell->SpeedImage.get();
  UIImage* brake = shell->BrakeingImg.get();
  // The bars start at opposite ends, so one has to rise to its target and the other to fall.
  speed->SetFillAmount(0);
  brake->SetFillAmount(1);
  Frames(30);
  EXPECT_EQ(speed->fillAmount(), 0) << "garage hidden: the bars stand still";
  shell->CarSelectOBJ->SetActive(true);
  Frames(1);
  // One frame: the fill moves 2 x frame time of the way.
  EXPECT_NEAR(speed->fillAmount(), shell->SpeedRandom * 2 * kFrame, 1e-5);
  // Each frame leaves 29/30 of the gap, so after 300 frames about 0.00004 of it remains, well
  // within the tolerance.
  Seconds(5);
  EXPECT_NEAR(speed->fillAmount(), shell->SpeedRandom, 1e-3);
  EXPECT_NEAR(brake->fillAmount(), shell->BrakeRandom, 1e-3);
  shell->UpdatedValues();
  EXPECT_GE(shell->SpeedRandom, 0.3f);
  EXPECT_LE(shell->BrakeRandom, 0.7f);
}

TEST_F(MainUtilityTest, ExitAsksTheGameToEnd) {
  Load(kShell);
  Frames(1);
  EXPECT_FALSE(W().quitRequested());
  Shell()->Exit();
  EXPECT_TRUE(W().quitRequested());
}

TEST_F(MainUtilityTest, OpenUrlHandsOnlyWebAddressesToTheOpener) {
  const std::filesystem::path log = content / "opened.txt";
  const std::filesystem::path opener = content / "opener.sh";
  // The script appends its first argument as a line to the log file, so the file lists each
  // address that was handed over.
  WriteText(opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  SetUrlOpener(opener.string());
  Load(kShell);
  Frames(1);
  Shell()->OpenURL("file:///etc/passwd");
  Shell()->OpenURL("https://example.org/a b");
  Shell()->OpenURL("https://example.org/more-games");
  // The opener runs as a separate process, so the test polls for its file for up to 2 s. The short
  // sleep after that leaves time for the line to be written, and for any further line to turn up.
  for (int i = 0; i < 100 && !std::filesystem::exists(log); ++i) usleep(20000);
  usleep(50000);
  // The opener setting is not part of the world, so it is put back before the script's folder goes
  // away.
  SetUrlOpener("");
  EXPECT_EQ(ReadText(log), "https://example.org/more-games\n");
}

// A stand-in network slot, to see which one the watch-video button asks.
struct FakeVideos : VideoAds {
  bool ready = false;
  int shows = 0;
  bool IsVideoAdReady() override { return ready; }
  void ShowVideo() override { ++shows; }
};

TEST_F(MainUtilityTest, ShowVideoAdPrefersTheFirstNetworksLoadedVideo) {
  Load(kShell);
  Frames(1);
  FakeVideos first, second;
  ASSERT_TRUE(VideoAds::RegisterFirst(&first));
  ASSERT_TRUE(VideoAds::RegisterSecond(&second));
  Shell()->ShowVideoAd();
  EXPECT_EQ(first.shows, 0);
  EXPECT_EQ(second.shows, 1) << "none loaded on the first: the second network shows or loads";
  // With a video ready on the first network, the second must not be asked again, so its count
  // stays at 1.
  first.ready = true;
  Shell()->ShowVideoAd();
  EXPECT_EQ(first.shows, 1);
  EXPECT_EQ(second.shows, 1);
  // The slots hold pointers to these two locals, so both must be taken out before the test
  // returns.
  VideoAds::Unregister(&first);
  VideoAds::Unregister(&second);
  Log::Clear();
  Shell()->ShowVideoAd();
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "No ad network"));
}

}  // namespace
}  // namespace kerb::test
