// Turns the interface widget tree into textured, coloured triangles in window pixels (origin at
// the lower left), batched by texture, for whatever draws them. Knows nothing of the renderer.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/graphics/Texture.h"

namespace kerb {

class World;
class GameObject;
class UIText;
class UIImage;

struct UiVertex {
  float x = 0, y = 0;  // window pixels from the lower left
  float u = 0, v = 0;
  Color color;
};

// Triangles (three vertices each) drawn with one texture.
struct UiBatch {
  std::shared_ptr<Texture> texture;
  std::vector<UiVertex> vertices;
  bool repeat = false;  // coordinates reach past 0..1: the picture repeats (a drifting backdrop)
};

class UiPainter {
 public:
  UiPainter();
  ~UiPainter();

  // The triangles of every active root canvas, bottom canvas first, parents before children.
  std::vector<UiBatch> Paint(World& world);
  // The glyph atlas (white glyphs with coverage in alpha, and a white corner for solid fills);
  // null when the font could not be read (text is then skipped, with one logged error).
  const std::shared_ptr<Texture>& fontAtlas();

  // Gives the picture a named texture without pixels stands for (the renderer's files); unset,
  // such textures draw as plain colour.
  std::function<std::shared_ptr<Texture>(const std::shared_ptr<Texture>&)> resolveTexture;

 private:
  struct Font;
  void PaintImage(UIImage& image, std::vector<UiBatch>& out);
  void PaintText(UIText& text, std::vector<UiBatch>& out);
  std::vector<UiVertex>& Batch(std::vector<UiBatch>& out, const std::shared_ptr<Texture>& t, bool repeat = false);
  bool LoadFont();

  std::unique_ptr<Font> font_;
  bool fontTried_ = false;
  std::shared_ptr<Texture> white_;
};

}  // namespace kerb
