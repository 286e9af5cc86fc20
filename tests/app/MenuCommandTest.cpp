// The menu and the ads seen from outside: first-run values of a menu run, free coins for a
// watched video and none for a skipped one (set by the script or by the data folder's ad
// settings), plain `kerbside` without a display, and the interstitial at a level's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

using Result = kerb::test::ProcessOutput;
using kerb::test::WriteText;

// Standard output only: the reports are read from it.
Result Kerbside(const std::string& args, const std::string& env = "") { return kerb::test::RunKerbside(args, kerb::test::Capture::OutputOnly, env); }

// Matches by substring, so a caller can give just the fixed start of a message that ends in
// variable text. The report must hold a "log" array whose entries have a string "text": on a const
// Json, operator[] does not add a missing key.
bool LogHas(const Json& report, const std::string& text) {
  for (const Json& line : report["log"])
    if (line["text"].get<std::string>().find(text) != std::string::npos) return true;
  return false;
}

class MenuCommandTest : public ::testing::Test {
 protected:
  // The scripts lie beside the data folder, not in it, so a test can wipe the folder between two
  // runs and still use them.
  void SetUp() override {
    fs::create_directories(dir / "data");
    // The free-coins button at the menu's 1280x720 layout, pressed after the video has loaded.
    WriteText(dir / "coins.json", R"({"actions": [
      {"time": 1.5, "pointer": "press", "position": [640, 220]},
      {"time": 1.55, "pointer": "release", "position": [640, 220]}]})");
    // Differs from coins.json only by the call in frame 0, which sets the outcome long before the
    // press at 1.5 s asks for the video.
    WriteText(dir / "coins-skipped.json", R"({"actions": [
      {"frame": 0, "call": {"object": "SimulatedAds", "component": "SimulatedAds", "operation": "SetFirstVideoEnd",
                            "argument": "skipped"}},
      {"time": 1.5, "pointer": "press", "position": [640, 220]},
      {"time": 1.55, "pointer": "release", "position": [640, 220]}]})");
  }
  // The leading blank lets it be appended to other arguments; the quotes keep a path with spaces
  // in one piece.
  std::string Data() const { return " --data-dir '" + (dir / "data").string() + "'"; }
  // "--report -" puts the report on standard output, the stream Kerbside captures. Parsing runs
  // with exceptions off, so bad JSON comes back as a discarded value and the raw text is shown.
  // The checks are EXPECTs because gtest's ASSERTs need a function returning void; after a failure
  // the caller therefore still gets a Json.
  Json Run(const std::string& args) {
    Result r = Kerbside("run --scene MainMenu --report -" + Data() + " " + args);
    EXPECT_EQ(r.status, 0) << args;
    Json j = Json::parse(r.text, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << r.text;
    return j;
  }
  // Must stay declared before dir, which refers to its path: members are initialised in the order
  // of their declaration.
  kerb::test::TempDir temp{"menucli"};
  const fs::path& dir = temp.path();
};

TEST_F(MenuCommandTest, TenFramesOfTheMenuOnAnEmptyStoreReportTheTenFirstRunValues) {
  Json r = Run("--frames 10");
  // Compares whole objects: the order of the keys does not matter, but an extra, missing or
  // changed key in the store fails the test.
  EXPECT_EQ(r["store"], Json::parse(R"({"FirstRun": 3, "CarLevelNum": 1, "BusLevelNum": 1, "TruckLevelNum": 1,
      "AmbientSound": 3, "Sea": 3, "Car0": 3, "Bus0": 3, "Truck0": 3, "Coins": 1400})"));
}

TEST_F(MenuCommandTest, FreeCoinsPaysForAWatchedVideoAndNotForASkippedOne) {
  Json watched = Run("--seconds 8 --script '" + (dir / "coins.json").string() + "'");
  // The 1400 coins of a first run plus 200 for the video.
  EXPECT_EQ(watched["store"]["Coins"], 1600);
  EXPECT_TRUE(LogHas(watched, "HandleRewardBasedVideoStarted event received"));
  // The first run left 1600 coins in its store. Without a fresh folder the second would start from
  // those and not from 1400.
  fs::remove_all(dir / "data");
  Json skipped = Run("--seconds 8 --script '" + (dir / "coins-skipped.json").string() + "'");
  EXPECT_EQ(skipped["store"]["Coins"], 1400);
  EXPECT_TRUE(LogHas(skipped, "HandleRewardBasedVideoClosed event received"));
}

// The networks' worker thread hands its notifications over at fixed points of the frame.
TEST_F(MenuCommandTest, RunsWithAdsAreTheSameEachTime) {
  std::string first;
  for (int i = 0; i < 3; ++i) {
    // Each round needs an empty store, or the coins paid in one round would show up in the report
    // of the next.
    fs::remove_all(dir / "data");
    Result r = Kerbside("run --scene MainMenu --report - --seconds 8 --script '" + (dir / "coins.json").string() + "'" + Data());
    EXPECT_EQ(r.status, 0);
    // The first round is the reference. The raw text is compared, not parsed JSON, so the order of
    // log lines and the way numbers are written count too.
    if (i == 0) first = r.text;
    else EXPECT_EQ(r.text, first) << "run " << i;
  }
}

TEST_F(MenuCommandTest, TheDataFoldersAdSettingsSetTheOutcomeAndABadFileIsSaid) {
  // The video now fails to load, so the same presses that pay 200 coins in a normal run leave the
  // 1400 as they are.
  WriteText(dir / "data" / "ad-networks.json", R"({"first": {"videoEnd": "failed"}})");
  Json failed = Run("--seconds 8 --script '" + (dir / "coins.json").string() + "'");
  EXPECT_EQ(failed["store"]["Coins"], 1400);
  EXPECT_TRUE(LogHas(failed, "HandleRewardBasedVideoFailedToLoad event received with message: "));

  // Only the store is reset here; the rest of the data folder stays in place for the second
  // settings file.
  fs::remove(dir / "data" / "progress.db");
  // A number where a word is expected. The log must name the file, the network and the field, and
  // the run goes on with its defaults: 1400 + 200 = 1600.
  WriteText(dir / "data" / "ad-networks.json", R"({"first": {"videoEnd": 3}})");
  Json bad = Run("--seconds 8 --script '" + (dir / "coins.json").string() + "'");
  EXPECT_TRUE(LogHas(bad, "ad-networks.json: 'first': 'videoEnd'"));
  EXPECT_EQ(bad["store"]["Coins"], 1600) << "the defaults: a video watched to the end";
}

TEST_F(MenuCommandTest, PlainKerbsideWithoutADisplayPlaysTheDemoAndSaysHowItWent) {
  // Calls Kerbside directly because Run would add a mode and a scene. "env -u DISPLAY" takes the
  // variable out of the child's environment, whatever the machine running the tests has set.
  Result r = Kerbside("--data-dir '" + (dir / "data").string() + "'", "env -u DISPLAY");
  EXPECT_EQ(r.status, 0);
  // rfind with position 0 can match only at the very start, so this asks whether the text begins
  // with the sentence.
  EXPECT_EQ(r.text.rfind("Self-parking demo: car level 0 (MainLevel) finished", 0), 0u) << r.text;
  // One newline means the summary is a single line with nothing printed after it.
  EXPECT_EQ(std::count(r.text.begin(), r.text.end(), '\n'), 1) << r.text;
}

TEST_F(MenuCommandTest, QuitEndsTheRunAfterItsFrame) {
  WriteText(dir / "quit.json", R"({"actions": [
    {"frame": 5, "call": {"object": "Canvas/MainPanel/QuitButton", "component": "Button", "operation": "Click"}}]})");
  Json r = Run("--frames 100 --script '" + (dir / "quit.json").string() + "'");
  // Frames count from 0: the click comes in frame 5, that frame is still completed, and frames 0
  // to 5 make six of the 100 asked for.
  EXPECT_EQ(r["frames"], 6);
}

TEST_F(MenuCommandTest, PlayOptionsBeforeAModeAreRefused) {
  // Both options stand before the mode word. The command has to end with status 1, not drop the
  // option and carry on.
  EXPECT_EQ(Kerbside("--size 800x600 run --scene MainMenu --frames 1").status, 1);
  EXPECT_EQ(Kerbside("--fullscreen store dump" + Data()).status, 1);
}

TEST_F(MenuCommandTest, ALevelsFinishShowsTheInterstitialItHasReady) {
  // The demo is its own mode, so this too goes round Run, which is tied to the main menu.
  Result r = Kerbside("demo --headless --report -" + Data());
  ASSERT_EQ(r.status, 0);
  Json j = Json::parse(r.text, nullptr, false);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_TRUE(j["demo"]["finished"].get<bool>());
  EXPECT_TRUE(LogHas(j, "HandleInterstitialLoaded event received"));
  EXPECT_TRUE(LogHas(j, "HandleInterstitialOpened event received"));
}

}  // namespace
