// Picture files: reading, header checks and decoding with stb_image. This is the one place of
// the project that compiles stb_image's implementation.
#include "engine/platform/ImageFile.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

// Only the formats we can be handed; the rest of stb_image stays out.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_PSD
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace kerb {

namespace {

// stb_image refuses PNG headers beyond its own limits before telling their size, and then
// reports the failure of the last format it tried; reading the header here keeps the message
// about the size.
bool PngHeaderSize(const std::vector<uint8_t>& bytes, int64_t& w, int64_t& h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (bytes.size() < 24 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return false;
  auto be32 = [&](size_t at) {
    return (int64_t{bytes[at]} << 24) | (int64_t{bytes[at + 1]} << 16) | (int64_t{bytes[at + 2]} << 8) |
           int64_t{bytes[at + 3]};
  };
  w = be32(16);
  h = be32(20);
  return true;
}

const char* Reason() {
  const char* why = stbi_failure_reason();  // thread-local in this stb_image
  return why ? why : "unknown reason";
}

}  // namespace

Result<Image> DecodeImage(const std::vector<uint8_t>& bytes, const std::string& source) {
  if (bytes.empty()) return Fail(fmt::format("picture '{}' is empty", source));
  if (bytes.size() > static_cast<size_t>(kMaxImageFileBytes) || bytes.size() > 0x7fffffffu)
    return Fail(fmt::format("picture '{}' is too large ({} bytes)", source, bytes.size()));
  auto tooLarge = [&](int64_t w, int64_t h) {
    return Fail(fmt::format("picture '{}' is too large: {}x{} is over {} megapixels", source, w, h,
                            kMaxImagePixels / (1024 * 1024)));
  };
  if (int64_t pw = 0, ph = 0; PngHeaderSize(bytes, pw, ph) && pw * ph > kMaxImagePixels)
    return tooLarge(pw, ph);
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &w, &h, &channels))
    return Fail(fmt::format("'{}' is not a picture we can read ({})", source, Reason()));
  if (w <= 0 || h <= 0)
    return Fail(fmt::format("picture '{}' has no pixels ({}x{})", source, w, h));
  if (int64_t{w} * h > kMaxImagePixels) return tooLarge(w, h);
  int dw = 0, dh = 0;
  stbi_uc* pixels = stbi_load_from_memory(data, length, &dw, &dh, &channels, 4);
  if (!pixels) return Fail(fmt::format("picture '{}' does not decode ({})", source, Reason()));
  // The header was checked, but the decoder's own figures are the ones the buffer has.
  if (dw != w || dh != h || int64_t{dw} * dh > kMaxImagePixels) {
    stbi_image_free(pixels);
    return Fail(fmt::format("picture '{}' decodes to an unexpected size {}x{}", source, dw, dh));
  }
  Image image;
  image.width = dw;
  image.height = dh;
  image.rgba.assign(pixels, pixels + static_cast<size_t>(dw) * dh * 4);
  stbi_image_free(pixels);
  return image;
}

Result<Image> LoadImageFile(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string name = path.string();
  auto status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return Fail(fmt::format("picture file '{}' does not exist", name));
  if (!fs::is_regular_file(status))
    return Fail(fmt::format("picture file '{}' is not a regular file", name));
  auto size = fs::file_size(path, ec);
  if (ec) return Fail(fmt::format("picture file '{}' cannot be read ({})", name, ec.message()));
  if (size > static_cast<uintmax_t>(kMaxImageFileBytes))
    return Fail(fmt::format("picture file '{}' is too large ({} bytes)", name, size));
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("picture file '{}' cannot be opened", name));
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
    return Fail(fmt::format("picture file '{}' cannot be read", name));
  return DecodeImage(bytes, name);
}

Result<std::filesystem::path> ParseFileAddress(const std::string& address) {
  if (address.empty()) {
    return Fail("empty picture address");
  }
  for (unsigned char c : address)
    if (c < 0x20 || c == 0x7f) {
      return Fail("picture address contains control characters");
    }
  // A scheme is letters, digits, '+', '-', '.' after a first letter, then ':'. A one-letter
  // "scheme" would be a drive letter, which this platform does not have; treat it as a path.
  size_t colon = address.find(':');
  bool hasScheme = colon != std::string::npos && colon >= 2 && std::isalpha(static_cast<unsigned char>(address[0]));
  for (size_t i = 1; hasScheme && i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(address[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') hasScheme = false;
  }
  if (!hasScheme) {
    return std::filesystem::path(address);
  }
  std::string scheme = address.substr(0, colon);
  for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (scheme != "file") {
    return Fail(fmt::format("address '{}' is not a local file (only file:// is loaded)", address));
  }
  std::string rest = address.substr(colon + 1);
  if (rest.rfind("//", 0) != 0) {
    return Fail(fmt::format("file address '{}' must start with file://", address));
  }
  rest.erase(0, 2);
  if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
  if (rest.empty() || rest[0] != '/') {
    return Fail(fmt::format("file address '{}' names another host or no path", address));
  }
  return std::filesystem::path(rest);
}

}  // namespace kerb
