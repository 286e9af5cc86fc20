// Plate folder mapping and the picture checks: the format and size come from the file's own
// header, never from its name.
#include "game/garage/PlatePictures.h"

#include <array>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

#include "engine/core/World.h"
#include "engine/platform/FileList.h"
#include "engine/store/ProgressStore.h"

namespace kerb::plates {

namespace fs = std::filesystem;

fs::path Folder(World& world, const std::string& path) {
  if (path != kDeviceFolder) return fs::path(path);
  const fs::path& db = world.store().Path();
  if (db.empty()) return {};
  return db.parent_path() / "Plate";
}

std::vector<std::string> List(const fs::path& folder) {
  // A folder the player never made is the usual case, not worth a log line.
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return {};
  return ListFiles(folder);
}

namespace {

uint32_t Big32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t Big16(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }

// The picture's size from a PNG header; false if the header is not one.
bool PngSize(std::ifstream& in, uint32_t& w, uint32_t& h) {
  std::array<uint8_t, 24> head{};
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(head.data()), head.size())) return false;
  static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (int i = 0; i < 8; ++i)
    if (head[i] != kSig[i]) return false;
  if (head[12] != 'I' || head[13] != 'H' || head[14] != 'D' || head[15] != 'R') return false;
  w = Big32(&head[16]);
  h = Big32(&head[20]);
  return true;
}

// The picture's size from the first frame header of a JPEG; false if none is found.
bool JpegSize(std::ifstream& in, uint32_t& w, uint32_t& h) {
  in.clear();
  in.seekg(0);
  uint8_t soi[3];
  if (!in.read(reinterpret_cast<char*>(soi), 3) || soi[0] != 0xFF || soi[1] != 0xD8 || soi[2] != 0xFF) return false;
  in.seekg(2);
  for (int segments = 0; segments < 4096; ++segments) {
    uint8_t marker[2];
    if (!in.read(reinterpret_cast<char*>(marker), 2) || marker[0] != 0xFF) return false;
    while (marker[1] == 0xFF)  // fill bytes
      if (!in.read(reinterpret_cast<char*>(&marker[1]), 1)) return false;
    const uint8_t m = marker[1];
    if (m == 0xD8 || (m >= 0xD0 && m <= 0xD7) || m == 0x01) continue;  // no length
    uint8_t len[2];
    if (!in.read(reinterpret_cast<char*>(len), 2)) return false;
    const uint32_t length = Big16(len);
    if (length < 2) return false;
    const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
    if (frame) {
      uint8_t sof[5];
      if (!in.read(reinterpret_cast<char*>(sof), 5)) return false;
      h = Big16(&sof[1]);
      w = Big16(&sof[3]);
      return true;
    }
    if (m == 0xD9 || m == 0xDA) return false;  // end of image, or scan data before a frame
    in.seekg(length - 2, std::ios::cur);
  }
  return false;
}

}  // namespace

Result<void> Check(const fs::path& file) {
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::is_regular_file(status)) return Fail("not a regular file");
  const uintmax_t bytes = fs::file_size(file, ec);
  if (ec) return Fail("its size cannot be read (" + ec.message() + ")");
  if (bytes == 0) return Fail("the file is empty");
  if (bytes > static_cast<uintmax_t>(kMaxFileBytes))
    return Fail(fmt::format("the file has {} bytes, more than the {} MiB a plate picture may have", bytes,
                            kMaxFileBytes / (1024 * 1024)));
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("the file cannot be opened");
  uint32_t w = 0, h = 0;
  if (!PngSize(in, w, h) && !JpegSize(in, w, h)) return Fail("the file is neither a PNG nor a JPEG picture");
  if (w == 0 || h == 0) return Fail("the picture has no pixels");
  if (w > static_cast<uint32_t>(kMaxSide) || h > static_cast<uint32_t>(kMaxSide))
    return Fail(fmt::format("the picture is {}x{} pixels, larger than {}x{}", w, h, kMaxSide, kMaxSide));
  return Ok();
}

}  // namespace kerb::plates
