// A sprite: a texture, or a pixel rectangle of one, as widgets show it. In scene files a sprite
// is a texture name ("Arrow") or {"texture": "Atlas", "rect": [x, y, w, h], "pivot": [0.5, 0.5]}.
#pragma once

#include <memory>
#include <string>

#include "engine/core/Record.h"
#include "engine/core/Reflection.h"
#include "engine/graphics/Rect.h"
#include "engine/graphics/Texture.h"

namespace kerb {

struct Sprite {
  std::shared_ptr<Texture> texture;
  Rect rect;                // pixels; empty: the whole texture
  Vec2 pivot{0.5f, 0.5f};
  std::string name;

  explicit operator bool() const { return texture != nullptr; }
  bool operator==(const Sprite& o) const { return texture == o.texture && rect == o.rect; }
  // The rectangle in texture coordinates (0..1).
  Rect uvRect() const;
};

Result<void> LoadSpriteField(Sprite& v, const Json& j, LoadContext& ctx);
// The object form's description (the name form is read by LoadSpriteField).
void DescribeRecord(RecordBuilder<Sprite>& r);

template <>
struct FieldTraits<Sprite> {
  static const char* Name() { return "sprite"; }
  static Result<void> Load(Sprite& v, const Json& j, LoadContext& ctx) { return LoadSpriteField(v, j, ctx); }
  static void Copy(Sprite& d, const Sprite& s, const CloneMap& map) { RecordOf<Sprite>().Copy(d, s, map); }
};

}  // namespace kerb
