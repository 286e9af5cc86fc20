// The screen's resolution requests, and the player's size for a run that holds against them.
#include "engine/graphics/Screen.h"

#include <gtest/gtest.h>

namespace kerb {
namespace {

TEST(ScreenTest, RequestsAreTakenOnceAndBadSizesRefused) {
  Screen s;
  s.SetResolution(1920, 1080, true);
  EXPECT_EQ(s.width(), 1920);
  EXPECT_TRUE(s.fullScreen());
  EXPECT_TRUE(s.TakeResolutionChange());
  EXPECT_FALSE(s.TakeResolutionChange());
  s.SetResolution(0, 720, false);
  EXPECT_FALSE(s.resolutionChangePending());
  EXPECT_EQ(s.width(), 1920);
}

TEST(ScreenTest, AHeldResolutionIgnoresTheGamesRequests) {
  Screen s;
  s.HoldResolution(800, 450, false);
  EXPECT_TRUE(s.resolutionHeld());
  EXPECT_EQ(s.width(), 800);
  EXPECT_EQ(s.height(), 450);
  EXPECT_TRUE(s.TakeResolutionChange());
  s.SetResolution(1920, 1080, true);  // a level applying the stored resolution
  EXPECT_FALSE(s.resolutionChangePending());
  EXPECT_EQ(s.width(), 800);
  EXPECT_FALSE(s.fullScreen());
  s.SetFullScreen(true);  // the player's own F11 still works
  EXPECT_TRUE(s.fullScreen());
  s.ReportSize(1280, 720);  // and so does resizing the window
  EXPECT_EQ(s.width(), 1280);
}

}  // namespace
}  // namespace kerb
