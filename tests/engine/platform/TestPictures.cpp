// Picture writing for the platform tests (the only place that compiles stb_image_write).
#include "tests/engine/platform/TestPictures.h"

#include <stdexcept>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#endif
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kerb::test {

namespace {

// Encodes RGBA pixels into PNG or JPEG bytes in memory. stb_image_write hands over its output in
// pieces, and this callback adds each piece to the vector passed as context, so the encoders
// simply return that vector or throw when stb reports failure. PngClaiming builds on EncodePng and
// overwrites the size fields of a finished one-pixel file.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out;
  if (!stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4))
    throw std::runtime_error("png encoding failed");
  return out;
}

std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgba, int quality) {
  std::vector<uint8_t> out;
  if (!stbi_write_jpg_to_func(Append, &out, width, height, 4, rgba.data(), quality))
    throw std::runtime_error("jpeg encoding failed");
  return out;
}

std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = EncodePng(1, 1, {10, 20, 30, 255});
  // Signature (8), IHDR length (4), "IHDR" (4), then big-endian width and height.
  auto put = [&](size_t at, uint32_t v) {
    // Highest byte first: 5000 is 0x1388, so the four bytes become 00 00 13 88. The header's
    // checksum keeps its old value.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  return png;
}

}  // namespace kerb::test
