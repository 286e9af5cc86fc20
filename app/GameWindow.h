// Windowed play on top of a HeadlessRunner: every stepped frame is drawn in the game window,
// SDL's keyboard, mouse and touch drive the game unless an input script does, interactive runs
// keep to real time, and the last frame can be saved as a screenshot. Modes (run, demo) share it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/base/Result.h"

namespace kerb {
class Renderer;
class SdlInputSource;
class Window;
}  // namespace kerb

namespace kerb::app {

class HeadlessRunner;
class LoadFrames;

struct GameWindowOptions {
  int width = 0, height = 0;  // 0: the game's resolution
  // The full screen for this run; with a size or this, the game's own resolution requests
  // (a level applying the stored one) are ignored.
  bool fullScreen = false;
  // Keep to the wall clock (a player at the controls); false steps as fast as it draws.
  bool realTime = true;
};

class GameWindow {
 public:
  // Opens the window on the runner's world (after Start) and hooks drawing into its frames;
  // fails when there is no display or no renderer in this build.
  static Result<std::unique_ptr<GameWindow>> Open(HeadlessRunner& runner, const GameWindowOptions& options);
  ~GameWindow();
  GameWindow(const GameWindow&) = delete;
  GameWindow& operator=(const GameWindow&) = delete;

  // False once the player closed the window.
  bool open() const { return open_; }
  // Draws the current state again (a run of no frames) and writes it as PNG.
  Result<void> SaveScreenshot(const std::string& path, bool drawFirst);

  // Parses "1280x720"; false for anything else.
  static bool ParseSize(const std::string& text, int& width, int& height);
  // Whether this build can open a window at all.
  static bool Available();

 private:
  GameWindow() = default;
  bool Frame();
  // Wall seconds since the previous call (the frame time on the first), at most kLongestDelta.
  double MeasuredDelta();
  static constexpr double kLongestDelta = 1.0 / 3.0;

  using Clock = std::chrono::steady_clock;

  HeadlessRunner* runner_ = nullptr;
  GameWindowOptions options_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<SdlInputSource> input_;
  bool open_ = true;
  // Frames that end in a load are not drawn; the first one of the new scene is drawn as the
  // load's last (LoadFrames.h).
  std::unique_ptr<LoadFrames> loadFrames_;
  bool drawnSinceStep_ = false;
  long long framesShown_ = 0;
  Clock::time_point start_;
  Clock::time_point last_;
  bool measured_ = false;
};

}  // namespace kerb::app
