// `kerbside run --window --screenshot` in each garage, on its garage panel: the vehicle stands on
// its turntable in the middle of the picture, in its paint, with the panels round it (paint
// buttons on the right, the garage's buttons along the bottom).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/platform/ImageFile.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

int RunKerbside(const std::string& args) {
  const std::string cmd = "'" + std::string(KERBSIDE_BINARY) + "' " + args + " >/dev/null 2>&1";
  const int st = std::system(cmd.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool Coloured(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 60; }
// The panels' dark blue-grey.
bool Panel(Rgb c) { return c.b > c.r + 8 && c.b > 25 && c.b < 80 && c.r < 60; }

class GarageScreenshotTest : public ::testing::TestWithParam<const char*> {};

TEST_P(GarageScreenshotTest, ShowsTheVehicleOnItsSpotAndThePanels) {
  if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  const fs::path dir = fs::temp_directory_path() / ("kerbside-garage-shot-" + std::to_string(getpid()) + "-" +
                                                    std::string(GetParam()).substr(7));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path script = dir / "pick.json";
  std::ofstream(script) << R"({"actions": [{"frame": 3, "call": {"object": "Canvas/LevelPanel",
      "component": "LevelSelect", "operation": "LoadLevel", "argument": 0}}]})";
  const fs::path shot = dir / "shot.png";
  ASSERT_EQ(RunKerbside("run --scene '" + std::string(GetParam()) + "' --window --size 1280x720 --frames 30 --frame-time 0.0333" +
                        " --script '" + script.string() + "' --screenshot '" + shot.string() + "' --data-dir '" +
                        (dir / "data").string() + "'"),
            0);
  ImageResult img = LoadImageFile(shot);
  ASSERT_TRUE(img.ok) << img.error;
  Frame f;
  f.width = img.image.width;
  f.height = img.image.height;
  f.rgba = img.image.rgba;
  ASSERT_EQ(f.width, 1280);
  // The vehicle, in its paint, between the arrows (above the turntable's coloured ring).
  EXPECT_GT(f.Count(400, 300, 880, 470, Coloured), 8000);
  // The paint panel on the right, with its coloured buttons.
  EXPECT_GT(f.Count(1050, 460, 1270, 610, Panel), 4000);
  EXPECT_GT(f.Count(1060, 480, 1260, 580, Coloured), 4000);
  // Price, buy and play along the bottom; the plate box and view buttons on the left.
  EXPECT_GT(f.Count(400, 40, 880, 250, Panel), 4000);
  EXPECT_GT(f.Count(10, 60, 290, 280, Panel), 6000);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Garages, GarageScreenshotTest, ::testing::Values("Garage Car", "Garage Bus", "Garage Truck"),
                         [](const auto& info) { return std::string(info.param).substr(7); });

}  // namespace
}  // namespace kerb::test
