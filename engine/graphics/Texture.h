// Pictures in memory: RGBA8 pixels, bottom row first (texture coordinate v = 0 is the bottom).
// A texture without pixels is a named placeholder the renderer resolves from content/textures/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"

namespace kerb {

enum class TextureWrap { Repeat, Clamp };
enum class TextureFilter { Point, Bilinear };

class Texture {
 public:
  // Textures over this many pixels are refused (a guard against absurd sizes in data).
  static constexpr int64_t kMaxPixels = 16 * 1024 * 1024;

  Texture();
  Texture(int width, int height, std::string name = "");
  // A copy is another picture with an id of its own; a texture assigned over keeps its id and
  // counts as changed (a new version), as SetPixels does.
  Texture(const Texture& other);
  Texture& operator=(const Texture& other);
  static std::shared_ptr<Texture> Create(int width, int height, std::string name = "");
  static std::shared_ptr<Texture> Solid(Color c, std::string name = "");
  // A named texture with no pixels yet (loaded by whoever draws it).
  static std::shared_ptr<Texture> Placeholder(std::string name);

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  int width() const { return width_; }
  int height() const { return height_; }
  bool empty() const { return pixels_.empty(); }

  // Resizes (clearing to transparent black); false and no change for sizes out of range.
  bool Resize(int width, int height);
  // Copies w*h*4 bytes; false if the size is out of range or the data is short.
  bool SetPixels(int width, int height, const uint8_t* rgba, size_t bytes);
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  // Out-of-range reads give transparent black; out-of-range writes are ignored.
  Color GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color c);
  void Fill(Color c);

  TextureWrap wrap = TextureWrap::Repeat;
  TextureFilter filter = TextureFilter::Bilinear;

  // Bumped by every pixel change, for the renderer's upload.
  unsigned version() const { return version_; }
  // Unique in the run, never 0 and never reused: drawing caches key by it, since a freed
  // texture's address may come back as another picture's.
  uint64_t id() const { return id_; }

 private:
  static uint64_t NextId();

  uint64_t id_;
  std::string name_;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> pixels_;
  unsigned version_ = 0;
};

}  // namespace kerb
