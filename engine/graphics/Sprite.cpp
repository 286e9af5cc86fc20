// Sprite rectangles and their scene-file form.
#include "engine/graphics/Sprite.h"

#include "engine/base/Json.h"
#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

Rect Sprite::uvRect() const {
  if (!texture || texture->width() <= 0 || texture->height() <= 0 || rect.width <= 0 || rect.height <= 0)
    return {0, 0, 1, 1};
  float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  return {rect.x / w, rect.y / h, rect.width / w, rect.height / h};
}

std::string LoadSpriteField(Sprite& v, const Json& j, LoadContext& ctx) {
  MaterialLibrary& lib = ctx.world().Module<GraphicsWorld>().materials();
  if (j.is_null()) {
    v = {};
    return "";
  }
  if (j.is_string()) {
    v = {};
    v.name = j.get<std::string>();
    v.texture = lib.GetTexture(v.name);
    return "";
  }
  // Read into a fresh sprite: a bad one leaves the field as it was.
  Sprite s;
  if (std::string err = RecordOf<Sprite>().Load(s, j, ctx); !err.empty()) return err;
  v = s;
  return "";
}

void DescribeRecord(RecordBuilder<Sprite>& r) {
  static const char* kNotASprite = R"(expected a sprite: a texture name or {"texture", "rect", "pivot"}, got {kind})";
  r.NotAnObject(kNotASprite)
      .MissingKey(kNotASprite)
      .UnknownKey("unknown sprite key '{key}'")
      .BadValue(R"(sprite "{key}" {error})")
      // The texture names the sprite unless it has a name of its own.
      .Key("texture", &Sprite::texture, [](Sprite& s, const Json& t, const Json& sprite, LoadContext& ctx) -> std::string {
        if (!t.is_string()) return WordRecordError(kNotASprite, "", &sprite, {}, "");
        s.texture = ctx.world().Module<GraphicsWorld>().materials().GetTexture(t.get<std::string>());
        if (s.name.empty()) s.name = t.get<std::string>();
        return "";
      })
      .Required()
      .Nested("rect", &Sprite::rect, [](Rect& v, const Json& j, LoadContext&) {
        return LoadFloats(j, &v.x, 4, 4, "\"rect\" [x, y, width, height]");
      })
      .Nested("pivot", &Sprite::pivot, [](Vec2& v, const Json& j, LoadContext&) {
        return LoadFloats(j, &v.x, 2, 2, "\"pivot\" [x, y]");
      })
      .Field("name", &Sprite::name, [](std::string& v, const Json& j, LoadContext&) -> std::string {
        if (!j.is_string()) return "must be a text";
        v = j.get<std::string>();
        return "";
      });
}

}  // namespace kerb
