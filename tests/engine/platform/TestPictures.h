// Picture files encoded for the platform tests.
#pragma once

#include <cstdint>
#include <vector>

namespace kerb::test {

// Pictures encoded with stb_image_write from RGBA rows (top row first).
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgba, int quality);
// A valid PNG of one pixel whose header claims width x height (the decoder never gets that far
// for the too-large ones: the size check reads only the header).
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height);

}  // namespace kerb::test
