// A decoded picture in memory: 8-bit RGBA rows, top row first. What the texture loader hands
// to ToTexture (TextureLoader.h), which makes a texture of it.
#pragma once

#include <cstdint>
#include <vector>

namespace kerb {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  bool empty() const { return width <= 0 || height <= 0 || rgba.empty(); }
  // The pixel at (x, y) from the top-left corner, as 0xRRGGBBAA; 0 outside the picture.
  uint32_t PixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
  }
};

}  // namespace kerb
