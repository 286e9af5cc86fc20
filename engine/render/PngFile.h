// Writing RGBA pictures as PNG files (screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/Result.h"

namespace kerb {

// `rgba` holds width*height*4 bytes, top row first.
Result<void> WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);

}  // namespace kerb
