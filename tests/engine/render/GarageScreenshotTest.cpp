// `kerbside run --window --screenshot` in each garage, on its garage panel: the vehicle stands on
// its turntable in the middle of the picture, in its paint, with the panels round it (paint
// buttons on the right, the garage's buttons along the bottom).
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

// The panels' dark blue-grey.
bool Panel(Rgb c) { return c.b > c.r + 8 && c.b > 25 && c.b < 80 && c.r < 60; }

class GarageScreenshotTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GarageScreenshotTest, ShowsTheVehicleOnItsSpotAndThePanels) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  const TempDir dir("garage-shot");
  const fs::path script = dir / "pick.json";
  WriteText(script, R"({"actions": [{"frame": 3, "call": {"object": "Canvas/LevelPanel",
      "component": "LevelSelect", "operation": "LoadLevel", "argument": 0}}]})");
  const fs::path shot = dir / "shot.png";
  const ProcessOutput run = RunKerbside("run --scene '" + std::string(GetParam()) +
                                        "' --window --size 1280x720 --frames 30 --frame-time 0.0333" + " --script '" +
                                        script.string() + "' --screenshot '" + shot.string() + "' --data-dir '" +
                                        (dir / "data").string() + "'");
  ASSERT_EQ(run.status, 0) << run.text;
  Result<Image> img = LoadImageFile(shot);
  ASSERT_TRUE(img.ok()) << img.error();
  const Frame f = FrameOf(img.value());
  ASSERT_EQ(f.width, 1280);
  // The vehicle, in its paint, between the arrows (above the turntable's coloured ring).
  EXPECT_GT(f.Count(400, 300, 880, 470, Coloured), 8000);
  // The paint panel on the right, with its coloured buttons.
  EXPECT_GT(f.Count(1050, 460, 1270, 610, Panel), 4000);
  EXPECT_GT(f.Count(1060, 480, 1260, 580, Coloured), 4000);
  // Price, buy and play along the bottom; the plate box and view buttons on the left.
  EXPECT_GT(f.Count(400, 40, 880, 250, Panel), 4000);
  EXPECT_GT(f.Count(10, 60, 290, 280, Panel), 6000);
}

INSTANTIATE_TEST_SUITE_P(Garages, GarageScreenshotTest, ::testing::Values("Garage Car", "Garage Bus", "Garage Truck"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

}  // namespace
}  // namespace kerb::test
