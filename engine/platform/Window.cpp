// The SDL2 window, its event pump and its full-screen policy (see Window.h).
#include "engine/platform/Window.h"

#include <cstdlib>

#include <fmt/format.h>

#include "engine/graphics/Screen.h"

// Last: X11's headers define macros (None, Bool, Status...) that clash with everything above.
#include <SDL.h>
#include <SDL_syswm.h>
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success

namespace kerb {

Result<std::unique_ptr<Window>> Window::Open(Screen& screen, const WindowOptions& options) {
  std::unique_ptr<Window> w(new Window(screen, options));
  if (Result<void> created = w->Create(); !created) return created.failure();
  return w;
}

Result<void> Window::Create() {
  if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY")) {
    return Fail("no display: the window needs an X server (set DISPLAY, or run under xvfb-run -a)");
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return Fail(fmt::format("cannot start SDL video: {}", SDL_GetError()));
  }
  videoStarted_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::string(driver) != "x11") {
    return Fail(fmt::format("the window needs SDL's X11 video driver, got '{}'", driver ? driver : "none"));
  }
  int w = options_.width > 0 ? options_.width : screen_.width();
  int h = options_.height > 0 ? options_.height : screen_.height();
  Uint32 flags = SDL_WINDOW_SHOWN | (options_.resizable ? SDL_WINDOW_RESIZABLE : 0);
  if (screen_.fullScreen() && options_.width <= 0) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    return Fail(fmt::format("cannot open the window: {}", SDL_GetError()));
  }
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (!SDL_GetWindowWMInfo(window_, &wm) || wm.subsystem != SDL_SYSWM_X11) {
    return Fail("the window has no X11 handle");
  }
  nativeHandle_ = static_cast<unsigned long>(wm.info.x11.window);
  RememberSize();
  return Ok();
}

Window::~Window() {
  if (window_) SDL_DestroyWindow(window_);
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::width() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

bool Window::fullScreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

unsigned long Window::nativeHandle() const { return nativeHandle_; }

bool Window::HandleEvents() {
  bool open = true;
  SDL_PumpEvents();
  SDL_Event events[32];
  SDL_eventaction action = options_.sharedEventQueue ? SDL_PEEKEVENT : SDL_GETEVENT;
  int n;
  // Peeking leaves the events for the input source, so only one batch is looked at per frame.
  // Size changes need no event: the size itself is compared below (the input source may have
  // taken the event already).
  do {
    n = SDL_PeepEvents(events, 32, action, SDL_QUIT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i) {
      if (events[i].type == SDL_QUIT) open = false;
      if (events[i].type == SDL_WINDOWEVENT && events[i].window.event == SDL_WINDOWEVENT_CLOSE) open = false;
    }
  } while (n == 32 && action == SDL_GETEVENT);
  if (!options_.sharedEventQueue) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

  // F11, or Alt+Enter, switches between the window and the full screen, as desktop games do.
  const Uint8* keys = SDL_GetKeyboardState(nullptr);
  bool alt = keys[SDL_SCANCODE_LALT] || keys[SDL_SCANCODE_RALT];
  bool fullScreenKey = keys[SDL_SCANCODE_F11] || (alt && keys[SDL_SCANCODE_RETURN]);
  if (fullScreenKey && !fullScreenKeyHeld_) screen_.SetFullScreen(!screen_.fullScreen());
  fullScreenKeyHeld_ = fullScreenKey;
  if (screen_.TakeResolutionChange()) ApplyResolutionChange();
  RememberSize();
  return open;
}

void Window::ApplyResolutionChange() {
  // The screen now holds the size asked for: the real one goes back to it even if unchanged.
  reportedW_ = reportedH_ = 0;
  bool wasFull = fullScreen();
  SDL_SetWindowFullscreen(window_, screen_.fullScreen() ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  if (screen_.fullScreen()) return;
  int tw = screen_.width(), th = screen_.height();
  // Back from the full screen with no new size asked for: the window's size from before.
  if (wasFull && tw == fullW_ && th == fullH_ && windowedW_ > 0) {
    tw = windowedW_;
    th = windowedH_;
  }
  SDL_SetWindowSize(window_, tw, th);
}

// The game lays its interface out for the window's real size; the last size in each mode is kept
// for coming back from the full screen.
void Window::RememberSize() {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w == reportedW_ && h == reportedH_) return;
  reportedW_ = w;
  reportedH_ = h;
  screen_.ReportSize(w, h);
  bool full = fullScreen();
  (full ? fullW_ : windowedW_) = w;
  (full ? fullH_ : windowedH_) = h;
}

}  // namespace kerb
