// What the X server shows at a point of a window, for the tests of what reaches the screen (kept
// apart: X11's headers define names that clash with the engine's).
#pragma once

#include <cstdint>
#include <optional>

namespace kerb::test {

// 0xRRGGBB at (x, y) of the window, its child windows included; none without a display.
std::optional<uint32_t> ScreenPixel(unsigned long window, int x, int y);

}  // namespace kerb::test
