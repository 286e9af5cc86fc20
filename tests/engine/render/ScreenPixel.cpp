// Reads a pixel of a window back from the X server (see ScreenPixel.h).
#include "tests/engine/render/ScreenPixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kerb::test {

std::optional<uint32_t> ScreenPixel(unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  XSync(display, False);
  std::optional<uint32_t> out;
  if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
    out = static_cast<uint32_t>(XGetPixel(image, 0, 0) & 0xffffffu);
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return out;
}

}  // namespace kerb::test
