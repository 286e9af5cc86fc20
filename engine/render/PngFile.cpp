// PNG output through stb_image_write (OGRE's own PNG writer frees with the wrong deallocator).
#include "engine/render/PngFile.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace kerb {

Result<void> WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
  if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    return Fail("no picture to write");
  }
  if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
    return Fail("cannot write " + path, path);
  }
  return Ok();
}

}  // namespace kerb
