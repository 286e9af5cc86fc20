// Writing RGBA pictures as PNG files (screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kerb {

// `rgba` holds width*height*4 bytes, top row first. False with `error` set on failure.
bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace kerb
