// The game window's frame loop around the headless runner (see GameWindow.h).
#include "app/GameWindow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "app/HeadlessRunner.h"
#include "app/LoadFrames.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"
#if KERBSIDE_HAS_RENDER
#include "engine/platform/SdlInputSource.h"
#include "engine/platform/Window.h"
#include "engine/render/Renderer.h"
#endif

namespace kerb::app {

bool GameWindow::ParseSize(const std::string& text, int& width, int& height) {
  int w = 0, h = 0;
  char tail = 0;
  if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &tail) != 2) return false;
  if (w < 16 || h < 16 || w > 16384 || h > 16384) return false;
  width = w;
  height = h;
  return true;
}

#if KERBSIDE_HAS_RENDER

bool GameWindow::Available() { return true; }

Result<std::unique_ptr<GameWindow>> GameWindow::Open(HeadlessRunner& runner, const GameWindowOptions& options) {
  std::unique_ptr<GameWindow> w(new GameWindow());
  w->runner_ = &runner;
  w->options_ = options;
  World& world = runner.world();
  Screen& screen = world.Module<GraphicsWorld>().screen();
  WindowOptions wo;
  wo.width = options.width;
  wo.height = options.height;
  if (options.width > 0 || options.fullScreen) {
    screen.HoldResolution(options.width > 0 ? options.width : screen.width(),
                          options.height > 0 ? options.height : screen.height(), options.fullScreen);
    screen.TakeResolutionChange();
    // The window opens the full screen from the screen's settings only without a size.
    if (options.fullScreen) wo.width = wo.height = 0;
  }
  // The input source takes SDL's events when the player drives; an input script leaves them
  // to the window.
  bool playerInput = world.inputSource() == nullptr;
  wo.sharedEventQueue = playerInput;
  Result<std::unique_ptr<Window>> window = Window::Open(screen, wo);
  if (!window) return window.failure();
  w->window_ = std::move(window).value();
  RendererOptions ro;
  // A player's window waits for the screen; a scripted one draws as fast as it can.
  ro.vsync = options.realTime;
  Result<std::unique_ptr<Renderer>> renderer = Renderer::Create(world, *w->window_, ro);
  if (!renderer) return renderer.failure();
  w->renderer_ = std::move(renderer).value();
  if (playerInput) {
    w->input_ = std::make_unique<SdlInputSource>(w->window_->sdlWindow());
    world.SetInputSource(w->input_.get());
  }
  w->start_ = Clock::now();
  w->loadFrames_ = std::make_unique<LoadFrames>(world);
  GameWindow* self = w.get();
  runner.SetFrameHook([self] { return self->Frame(); });
  // A player's frames last as long as they take on the wall clock, so the game never runs in
  // slow motion when drawing is slow.
  if (options.realTime) runner.SetFrameClock([self] { return self->MeasuredDelta(); });
  return w;
}

GameWindow::~GameWindow() {
  if (runner_) {
    runner_->SetFrameHook(nullptr);
    runner_->SetFrameClock(nullptr);
    if (input_ && runner_->world().inputSource() == input_.get()) runner_->world().SetInputSource(nullptr);
  }
  input_.reset();
  renderer_.reset();
  window_.reset();
}

bool GameWindow::Frame() {
  if (!window_->HandleEvents()) open_ = false;
  if (input_ && input_->QuitRequested()) open_ = false;
  switch (loadFrames_->AfterStep()) {
    case LoadFrames::Drawing::Skip:
      // The new scene is drawn after its first frame, which steps the frame time, not the
      // load's length.
      drawnSinceStep_ = false;
      measured_ = false;
      return open_;
    case LoadFrames::Drawing::Prepare:
      // The vehicle and the traffic are placed: shaders, batches and buffers are made here,
      // and the pacing starts after them.
      renderer_->Prepare();
      drawnSinceStep_ = true;
      measured_ = false;
      framesShown_ = 0;
      start_ = Clock::now();
      return open_;
    case LoadFrames::Drawing::Draw:
      break;
  }
  renderer_->Draw();
  drawnSinceStep_ = true;
  ++framesShown_;
  if (options_.realTime) {
    // No faster than the frame time (vsync does it on a real screen; a virtual one has none).
    const auto due = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(framesShown_ * runner_->options().frameTime));
    auto now = Clock::now() - start_;
    if (due > now + std::chrono::milliseconds(1)) {
      // Ahead: the frame goes up before the wait rather than after it.
      renderer_->Present();
      now = Clock::now() - start_;
      if (due > now) std::this_thread::sleep_for(due - now);
    } else {
      // Behind: the next frame's measured delta makes up for it, so the pacing restarts here.
      start_ = Clock::now() - due;
    }
  }
  return open_;
}

double GameWindow::MeasuredDelta() {
  const Clock::time_point now = Clock::now();
  const double frameTime = runner_->options().frameTime;
  double dt = measured_ ? std::chrono::duration<double>(now - last_).count() : frameTime;
  last_ = now;
  measured_ = true;
  // A stalled or dragged window must not throw the game a long step.
  return std::clamp(dt, 0.0, kLongestDelta);
}

Result<void> GameWindow::SaveScreenshot(const std::string& path, bool drawFirst) {
  // A run that ended on a load's frame has not drawn what it shows now.
  if (drawFirst || !drawnSinceStep_) renderer_->Draw();
  return renderer_->SaveScreenshot(path);
}

#else

bool GameWindow::Available() { return false; }

Result<std::unique_ptr<GameWindow>> GameWindow::Open(HeadlessRunner&, const GameWindowOptions&) {
  return Fail("this build has no window renderer (OGRE was not found when it was configured)");
}

GameWindow::~GameWindow() = default;
bool GameWindow::Frame() { return false; }
Result<void> GameWindow::SaveScreenshot(const std::string&, bool) { return Fail("no window"); }

#endif

}  // namespace kerb::app
