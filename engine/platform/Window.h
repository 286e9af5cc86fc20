// The game window: an SDL2 window on X11 at the game's size, resizable, switched to the full
// screen and back (F11, Alt+Enter, the game's resolution requests), its size reported to the
// game's Screen. Whatever draws gets its X11 handle; SDL stays inside the .cpp.
#pragma once

#include <memory>
#include <string>

#include "engine/base/Result.h"

struct SDL_Window;

namespace kerb {

class Screen;

struct WindowOptions {
  std::string title = "Kerbside";
  int width = 0;  // 0: the screen's resolution, full screen if the game asks for it
  int height = 0;
  bool resizable = true;
  // True when another part (the SDL input source) reads SDL's event queue: the window then only
  // looks at its own events and leaves them queued.
  bool sharedEventQueue = false;
};

class Window {
 public:
  // Fails when there is no X display or SDL's video does not start on X11 (the GL drawing
  // needs GLX, so SDL's offscreen driver is refused). `screen` outlives the window.
  static Result<std::unique_ptr<Window>> Open(Screen& screen, const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Takes the window's events (close, size changes), the full-screen keys and the game's
  // resolution requests; false once the player closed the window.
  bool HandleEvents();

  // The size in pixels now (after the player's or the game's changes).
  int width() const;
  int height() const;
  bool fullScreen() const;
  // The X11 window id, for a drawing system that attaches to it.
  unsigned long nativeHandle() const;
  // For the SDL input source, which turns window coordinates into pixels.
  SDL_Window* sdlWindow() const { return window_; }

 private:
  Window(Screen& screen, const WindowOptions& options) : screen_(screen), options_(options) {}
  Result<void> Create();
  void ApplyResolutionChange();
  void RememberSize();

  Screen& screen_;
  WindowOptions options_;
  SDL_Window* window_ = nullptr;
  bool videoStarted_ = false;
  unsigned long nativeHandle_ = 0;
  bool fullScreenKeyHeld_ = false;
  int windowedW_ = 0, windowedH_ = 0, fullW_ = 0, fullH_ = 0;  // last sizes seen in each mode
  int reportedW_ = 0, reportedH_ = 0;
};

}  // namespace kerb
