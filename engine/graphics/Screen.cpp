// Window size requests.
#include "engine/graphics/Screen.h"

#include "engine/base/Log.h"

namespace kerb {

// Keeps the wanted window size together with a pending flag. Requests raise the flag and
// TakeResolutionChange hands it over once, while ReportSize stores the real size without raising
// it.
void Screen::SetResolution(int width, int height, bool fullScreen) {
  if (width < 1 || height < 1) {
    Log::Warning("Screen resolution {}x{} refused", width, height);
    return;
  }
  if (held_) return;
  width_ = width;
  height_ = height;
  fullScreen_ = fullScreen;
  changePending_ = true;
}

void Screen::HoldResolution(int width, int height, bool fullScreen) {
  // Released first, or SetResolution would return early on a second hold.
  held_ = false;
  SetResolution(width, height, fullScreen);
  held_ = true;
}

void Screen::SetFullScreen(bool on) {
  if (fullScreen_ == on) return;
  fullScreen_ = on;
  changePending_ = true;
}

bool Screen::TakeResolutionChange() {
  bool was = changePending_;
  changePending_ = false;
  return was;
}

void Screen::ReportSize(int width, int height) {
  if (width < 1 || height < 1) return;
  width_ = width;
  height_ = height;
}

}  // namespace kerb
