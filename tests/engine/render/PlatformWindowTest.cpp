// The platform window on a real X server: its size reaches the game's Screen, the game's
// full-screen request fills the display, and leaving it gives back the window's own size.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/graphics/Screen.h"
#include "engine/platform/Window.h"
#include "tests/engine/render/RenderTestSupport.h"

namespace kerb::test {
namespace {

class PlatformWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << kNoDisplay;
  }
  // X applies size changes asynchronously: a few rounds of events settle them.
  void Settle(Window& w) {
    for (int i = 0; i < 20; ++i) {
      w.HandleEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  Screen screen;
};

TEST_F(PlatformWindowTest, SizeReachesTheScreenAndTheFullScreenGivesItBack) {
  WindowOptions o;
  o.width = 320;
  o.height = 240;
  Result<std::unique_ptr<Window>> opened = Window::Open(screen, o);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<Window> w = std::move(opened).value();
  EXPECT_NE(w->nativeHandle(), 0u);
  Settle(*w);
  EXPECT_EQ(screen.width(), 320);
  EXPECT_EQ(screen.height(), 240);

  screen.SetFullScreen(true);
  Settle(*w);
  EXPECT_TRUE(w->fullScreen());
  EXPECT_GT(w->width(), 320);
  EXPECT_EQ(screen.width(), w->width()) << "the game lays out for the real size";
  EXPECT_EQ(screen.height(), w->height());

  screen.SetFullScreen(false);
  Settle(*w);
  EXPECT_FALSE(w->fullScreen());
  EXPECT_EQ(w->width(), 320);
  EXPECT_EQ(w->height(), 240);
  EXPECT_EQ(screen.width(), 320);
}

TEST_F(PlatformWindowTest, AResolutionRequestResizesTheWindow) {
  WindowOptions o;
  o.width = 320;
  o.height = 240;
  Result<std::unique_ptr<Window>> opened = Window::Open(screen, o);
  ASSERT_TRUE(opened) << opened.error();
  std::unique_ptr<Window> w = std::move(opened).value();
  screen.SetResolution(400, 300, false);
  Settle(*w);
  EXPECT_EQ(w->width(), 400);
  EXPECT_EQ(w->height(), 300);
  EXPECT_EQ(screen.width(), 400);
}

}  // namespace
}  // namespace kerb::test
