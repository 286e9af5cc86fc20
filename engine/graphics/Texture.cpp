// RGBA8 pixel storage.
#include "engine/graphics/Texture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kerb {

namespace {
// Stores RGBA8 pixels and lets a cache see when they change. The id is fixed at construction,
// while each successful pixel write raises the version. Resize and SetPixels test the size before
// touching a field, so a refused call leaves the texture as it was.
uint8_t ToByte(float v) { return static_cast<uint8_t>(Clamp01(v) * 255.0f + 0.5f); }
// Widened to 64 bits first, since 65536 x 65536 overflows an int. 4096 x 4096 is exactly the limit
// and passes.
bool SizeOk(int w, int h) { return w > 0 && h > 0 && int64_t(w) * int64_t(h) <= Texture::kMaxPixels; }
}  // namespace

uint64_t Texture::NextId() {
  // Textures are made on loader threads too.
  static std::atomic<uint64_t> last{0};
  // The first id is 1, which leaves 0 free, and the atomic step gives two threads different ids.
  return ++last;
}

Texture::Texture() : id_(NextId()) {}

Texture::Texture(int width, int height, std::string name) : id_(NextId()), name_(std::move(name)) {
  // A refused size leaves the new texture empty, like a placeholder.
  Resize(width, height);
}

Texture::Texture(const Texture& other)
    : wrap(other.wrap),
      filter(other.filter),
      id_(NextId()),
      name_(other.name_),
      width_(other.width_),
      height_(other.height_),
      pixels_(other.pixels_),
      version_(other.version_) {}

Texture& Texture::operator=(const Texture& other) {
  if (this == &other) return *this;
  wrap = other.wrap;
  filter = other.filter;
  name_ = other.name_;
  width_ = other.width_;
  height_ = other.height_;
  pixels_ = other.pixels_;
  // Goes past both versions: 5 assigned from 2 gives 6. Copying the 2 could repeat a version
  // already uploaded under this id.
  version_ = std::max(version_, other.version_) + 1;
  return *this;
}

std::shared_ptr<Texture> Texture::Create(int width, int height, std::string name) {
  return std::make_shared<Texture>(width, height, std::move(name));
}

std::shared_ptr<Texture> Texture::Solid(Color c, std::string name) {
  auto t = Create(1, 1, std::move(name));
  t->Fill(c);
  return t;
}

std::shared_ptr<Texture> Texture::Placeholder(std::string name) {
  auto t = std::make_shared<Texture>();
  t->SetName(std::move(name));
  return t;
}

bool Texture::Resize(int width, int height) {
  if (!SizeOk(width, height)) return false;
  width_ = width;
  height_ = height;
  pixels_.assign(size_t(width) * size_t(height) * 4, 0);
  ++version_;
  return true;
}

bool Texture::SetPixels(int width, int height, const uint8_t* rgba, size_t bytes) {
  if (!SizeOk(width, height) || !rgba || bytes < size_t(width) * size_t(height) * 4) return false;
  width_ = width;
  height_ = height;
  pixels_.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
  ++version_;
  return true;
}

Color Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::Clear();
  // Pixel (1, 2) of a texture 4 wide starts at byte (2 * 4 + 1) * 4 = 36.
  const uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Texture::SetPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = &pixels_[(size_t(y) * width_ + x) * 4];
  // ToByte clamps and rounds to nearest, so 0.5 is stored as 128.
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
  ++version_;
}

void Texture::Fill(Color c) {
  const uint8_t px[4] = {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)};
  for (size_t i = 0; i < pixels_.size(); i += 4) std::memcpy(&pixels_[i], px, 4);
  ++version_;
}

}  // namespace kerb
