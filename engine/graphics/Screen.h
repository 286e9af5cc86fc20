// The game window's size in pixels and its full-screen switch. Game code asks for a new
// resolution; the window reads the request and reports the size it really got.
#pragma once

namespace kerb {

class Screen {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  bool fullScreen() const { return fullScreen_; }
  float aspect() const { return height_ > 0 ? static_cast<float>(width_) / height_ : 1.0f; }
  float dpi() const { return dpi_; }

  // A request for the window; sizes below 1 pixel are refused. Ignored while held.
  void SetResolution(int width, int height, bool fullScreen);
  // The player's size for this run (the command line): set now, and later requests from the
  // game (a level applying the stored resolution) leave it as it is.
  void HoldResolution(int width, int height, bool fullScreen);
  bool resolutionHeld() const { return held_; }
  void SetFullScreen(bool on);
  // True once after a request; the window calls it each frame and applies the change.
  bool TakeResolutionChange();
  bool resolutionChangePending() const { return changePending_; }

  // The window's real size (after a resize by the user, or what the display allowed).
  void ReportSize(int width, int height);
  void SetDpi(float dpi) { dpi_ = dpi > 0 ? dpi : dpi_; }

 private:
  int width_ = 1280;
  int height_ = 720;
  bool fullScreen_ = false;
  float dpi_ = 96;
  bool changePending_ = false;
  bool held_ = false;
};

}  // namespace kerb
