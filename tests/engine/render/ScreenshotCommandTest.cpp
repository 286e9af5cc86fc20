// `kerbside run --window --screenshot`: the car level from the driving camera shows the vehicle,
// the road, the parking marking and the on-screen buttons; bad requests fail with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/ImageFile.h"
#include "tests/engine/render/RenderTestSupport.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

// The executable with `args` (quoted already); standard error is kept for the messages.
ProcessOutput Kerbside(const std::string& args, const std::string& env = "") {
  return RunKerbside(args, Capture::ErrorsOnly, env);
}

class ScreenshotCommandTest : public ::testing::Test {
 protected:
  std::string DataDir() const { return " --data-dir " + temp.quoted(); }
  TempDir temp{"shot"};
  const fs::path& dir = temp.path();
};

bool Asphalt(Rgb c) {
  int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return hi - lo < 20 && hi > 25 && hi < 130;
}
bool White(Rgb c) { return c.r > 225 && c.g > 225 && c.b > 225; }
// The level's buttons: a dark blue-grey panel, lighter than nothing and bluer than the asphalt.
bool ButtonPanel(Rgb c) { return c.b > c.r + 10 && c.b > 30 && c.b < 80; }

TEST_F(ScreenshotCommandTest, CarLevelFromTheChaseCameraShowsVehicleRoadMarkingAndControls) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  fs::path shot = dir / "shot.png";
  // The game's own resolution: the level's interface is laid out for it.
  ProcessOutput r = Kerbside("run --scene MainLevel --window --size 1280x720 --frames 60 --frame-time 0.0333 --screenshot '" + shot.string() +
                      "'" + DataDir());
  ASSERT_EQ(r.status, 0) << r.text;
  Result<Image> img = LoadImageFile(shot);
  ASSERT_TRUE(img.ok()) << img.error();
  ASSERT_EQ(img->width, 1280);
  ASSERT_EQ(img->height, 720);
  const Frame f = FrameOf(img.value());
  // Regions in eighths of the picture, from the lower left.
  auto count = [&](int x0, int y0, int x1, int y1, auto test) {
    return f.Count(x0 * 160, y0 * 90, x1 * 160, y1 * 90, test);
  };
  // The road fills most of the lower third, left of the buttons.
  EXPECT_GT(count(0, 0, 6, 2, Asphalt), 6 * 160 * 2 * 90 / 2);
  // The vehicle stands in the middle of the picture, in its paint (not grey, not sky).
  EXPECT_GT(count(3, 2, 5, 5, Coloured), 4000);
  // The parking marking lies ahead on the road: white on the ground, left of the buttons.
  EXPECT_GT(count(2, 5, 6, 7, White), 100);
  // The level's buttons line the right edge, in front of everything, as dark panels with their
  // white labels on top.
  EXPECT_GT(count(7, 3, 8, 7, ButtonPanel), 10000);
  EXPECT_GT(count(7, 3, 8, 7, White), 300);
  // The driver's pedals stand in the lower right corner, below the buttons.
  EXPECT_GT(count(7, 0, 8, 2, ButtonPanel), 8000);
}

// The car level reloads itself at the end of its first frame, and a window draws nothing of a
// scene before its first frame: a run of that one frame still saves a drawn picture, not an
// empty window.
TEST_F(ScreenshotCommandTest, AScreenshotAfterALoadsFrameShowsTheScene) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  fs::path shot = dir / "one.png";
  ProcessOutput r = Kerbside("run --scene MainLevel --window --size 320x180 --frames 1 --screenshot '" + shot.string() +
                             "'" + DataDir());
  ASSERT_EQ(r.status, 0) << r.text;
  Result<Image> img = LoadImageFile(shot);
  ASSERT_TRUE(img.ok()) << img.error();
  const Frame f = FrameOf(img.value());
  auto lit = [](Rgb c) { return c.brightness() > 90; };
  // Sky, road and buttons: most of the picture is lit, none of it is the black of an undrawn window.
  EXPECT_GT(f.Count(0, 0, f.width, f.height, lit), f.width * f.height / 2);
}

// Stdout of a run, for reading its report.
std::string KerbsideOut(const std::string& args) { return RunKerbside(args, Capture::OutputOnly).text; }

TEST_F(ScreenshotCommandTest, WindowedRunsSoundThroughTheDeviceHeadlessOnesStaySilent) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  // The tests' environment gives OpenAL its null device, which opens like a sound card would.
  std::string windowed = KerbsideOut("run --scene MainLevel --window --frames 2 --report -" + DataDir());
  std::string headless = KerbsideOut("run --scene MainLevel --frames 2 --report -" + DataDir());
  EXPECT_NE(windowed.find("Audio: OpenAL output"), std::string::npos) << windowed.substr(0, 2000);
  EXPECT_NE(headless.find("Audio: silent output"), std::string::npos) << headless.substr(0, 2000);
}

TEST_F(ScreenshotCommandTest, BadWindowRequestsFailWithAMessage) {
  struct Case {
    std::string args, env, says;
  };
  const std::vector<Case> cases = {
      {"--window --frames 1 --size 12by7", "", "--size must look like 1280x720"},
      {"--window --frames 1 --screenshot /nonexistent-dir/x.png", "", "/nonexistent-dir/x.png"},
      {"--window --frames 1", "env -u DISPLAY", "no display"},
      {"--screenshot x.png --frames 1", "", "--window"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    if (!HaveDisplay() && c.env.empty() && c.args.find("--size") == std::string::npos &&
        c.args.rfind("--window", 0) == 0)
      continue;  // needs a window to get that far
    ProcessOutput r = Kerbside("run --scene MainLevel " + c.args + DataDir(), c.env);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.text.find(c.says), std::string::npos) << r.text;
  }
}

}  // namespace
}  // namespace kerb::test
