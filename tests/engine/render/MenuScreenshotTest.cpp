// The menu and the simulated ads as drawn in the window: the main menu with its vehicle cards,
// buttons and coin balance, the menu's banner, and an interstitial over a level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/ImageFile.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

class MenuScreenshotTest : public ::testing::Test {
 protected:
  // Runs the executable; the frame it saved, or an empty one with the failure recorded.
  Frame Shot(const std::string& args) {
    const fs::path shot = dir / "shot.png";
    const ProcessOutput run =
        RunKerbside(args + " --window --size 1280x720 --screenshot '" + shot.string() + "' --data-dir " + temp.quoted());
    if (run.status != 0) {
      ADD_FAILURE() << "kerbside " << args << " failed: " << run.text;
      return {};
    }
    Result<Image> img = LoadImageFile(shot);
    if (!img.ok()) {
      ADD_FAILURE() << img.error();
      return {};
    }
    return FrameOf(img.value());
  }
  TempDir temp{"menushot"};
  const fs::path& dir = temp.path();
};

// The vehicle cards' blue, the free-coins gold, the banner's yellow, the ads' dark curtain.
bool CardBlue(Rgb c) { return c.b > 90 && c.b > c.r + 40 && c.g > c.r; }
bool Gold(Rgb c) { return c.r > 110 && c.g > 80 && c.b < 40 && c.r > c.g; }
bool BannerYellow(Rgb c) { return c.r > 220 && c.g > 170 && c.b < 90; }
bool Curtain(Rgb c) { return c.r < 40 && c.g < 40 && c.b < 50; }

TEST_F(MenuScreenshotTest, TheMainMenuShowsCardsButtonsCoinsAndItsBanner) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  // Past the banner's load (1 s at the default settings).
  Frame f = Shot("run --scene MainMenu --frames 40 --frame-time 0.05");
  ASSERT_EQ(f.width, 1280);
  ASSERT_EQ(f.height, 720);
  // Three vehicle cards across the middle (rows from the bottom).
  EXPECT_GT(f.Count(190, 300, 470, 420, CardBlue), 20000) << "car";
  EXPECT_GT(f.Count(500, 300, 780, 420, CardBlue), 20000) << "bus";
  EXPECT_GT(f.Count(810, 300, 1090, 420, CardBlue), 20000) << "truck";
  // Their white labels, and the row of buttons with the gold free-coins one.
  EXPECT_GT(f.Count(190, 300, 1090, 420, Bright), 500);
  EXPECT_GT(f.Count(550, 195, 730, 245, Gold), 5000);
  // The coin balance in the upper left, written in white.
  EXPECT_GT(f.Count(140, 640, 260, 696, Bright), 100);
  // The simulated banner at the bottom centre.
  EXPECT_GT(f.Count(480, 0, 800, 50, BannerYellow), 10000);
}

TEST_F(MenuScreenshotTest, ALevelsEndShowsTheInterstitialTheMenuAskedFor) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  // From the menu (which asks for an interstitial when it opens) into the car level, whose
  // manager then shows its end-of-level ad.
  const fs::path script = dir / "show.json";
  WriteText(script, R"({"actions": [
    {"time": 1.2, "call": {"object": "Canvas", "component": "MainUtility", "operation": "LoadLevel", "argument": "MainLevel"}},
    {"time": 2.0, "call": {"object": "Level/Layout0/Manager", "component": "ParkingManager", "operation": "ShowAd"}}]})");
  Frame f = Shot("run --scene MainMenu --frames 50 --frame-time 0.05 --script '" + script.string() + "'");
  ASSERT_EQ(f.width, 1280);
  // The curtain hides the level; the close button is a light panel in the upper right.
  EXPECT_GT(f.Count(0, 100, 1280, 600, Curtain), 1280 * 500 * 8 / 10);
  EXPECT_GT(f.Count(1096, 640, 1256, 696, Bright), 160 * 56 * 6 / 10);
  EXPECT_GT(f.Count(400, 320, 880, 420, Bright), 300) << "its title";
}

TEST_F(MenuScreenshotTest, TheCommandLinesSizeHoldsAgainstTheStoredResolution) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  // The level would set 1920x1080 full screen; the run's --size keeps its window.
  ASSERT_EQ(RunKerbside("store set Resolution int 1080 --data-dir " + temp.quoted()).status, 0);
  const fs::path shot = dir / "small.png";
  const ProcessOutput run = RunKerbside(
      "run --scene MainLevel --frames 5 --frame-time 0.05 --window --size 640x360 --screenshot '" + shot.string() +
      "' --data-dir " + temp.quoted());
  ASSERT_EQ(run.status, 0) << run.text;
  Result<Image> img = LoadImageFile(shot);
  ASSERT_TRUE(img.ok()) << img.error();
  EXPECT_EQ(img->width, 640);
  EXPECT_EQ(img->height, 360);
}

}  // namespace
}  // namespace kerb::test
