// Scratch folders and picture files written by the platform tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kerb::test {

// A fresh folder under the system's temporary folder, removed when the object goes.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag);
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteText(const std::filesystem::path& file, const std::string& text);
std::string ReadText(const std::filesystem::path& file);

// Pictures encoded with stb_image_write from RGBA rows (top row first).
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<uint8_t>& rgba);
std::vector<uint8_t> EncodeJpeg(int width, int height, const std::vector<uint8_t>& rgba, int quality);
// A valid PNG of one pixel whose header claims width x height (the decoder never gets that far
// for the too-large ones: the size check reads only the header).
std::vector<uint8_t> PngClaiming(uint32_t width, uint32_t height);

}  // namespace kerb::test
