// Reading pictures from files and file addresses: the checks every picture from outside the
// game goes through (readable, a known format, not too large) before it is decoded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/base/Result.h"
#include "engine/platform/Image.h"

namespace kerb {

// 16 megapixels: a 4096 x 4096 picture is the largest accepted. Checked from the file's header
// before decoding, so a hostile header cannot make us allocate gigabytes.
inline constexpr int64_t kMaxImagePixels = int64_t{4096} * 4096;
// Files larger than this are not read at all (a 16-megapixel picture stored raw fits easily).
inline constexpr int64_t kMaxImageFileBytes = int64_t{256} * 1024 * 1024;

// Decodes PNG, JPEG, BMP, TGA, GIF (first frame) ... held in memory. `source` names the data in
// error texts. Safe to call from any thread.
Result<Image> DecodeImage(const std::vector<uint8_t>& bytes, const std::string& source);
// Reads and decodes a picture file. Safe to call from any thread.
Result<Image> LoadImageFile(const std::filesystem::path& path);

// The local file a picture address names. "file:///abs/pic.png", "file://localhost/abs/pic.png" and plain paths ("/abs/pic.png",
// "rel/pic.png") name a local file; any other scheme (http:, content:, ...) is refused. The path
// is taken literally (no percent-decoding), as the game builds addresses as "file://" + path.
Result<std::filesystem::path> ParseFileAddress(const std::string& address);

}  // namespace kerb
