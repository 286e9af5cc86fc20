// Sprite rectangles and their scene-file form.
#include "engine/graphics/Sprite.h"

#include "engine/base/Json.h"
#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

// Converts a sprite's pixel rectangle to texture coordinates and reads sprites from scene JSON.
// LoadSpriteField handles null and a plain texture name itself and passes the object form to the
// record set up by DescribeRecord. Both forms look the texture up in the material library of the
// world being loaded.
Rect Sprite::uvRect() const {
  // A placeholder has no size to divide by, so it maps to the whole texture, as an empty rect
  // does.
  if (!texture || texture->width() <= 0 || texture->height() <= 0 || rect.width <= 0 || rect.height <= 0)
    return {0, 0, 1, 1};
  float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
  // In a 256x128 texture the rect {64, 0, 64, 32} becomes {0.25, 0, 0.25, 0.25}.
  return {rect.x / w, rect.y / h, rect.width / w, rect.height / h};
}

Result<void> LoadSpriteField(Sprite& v, const Json& j, LoadContext& ctx) {
  MaterialLibrary& lib = ctx.world().Module<GraphicsWorld>().materials();
  if (j.is_null()) {
    v = {};
    return Ok();
  }
  if (j.is_string()) {
    v = {};
    v.name = j.get<std::string>();
    v.texture = lib.GetTexture(v.name);
    return Ok();
  }
  // Read into a fresh sprite: a bad one leaves the field as it was.
  Sprite s;
  if (Result<void> r = RecordOf<Sprite>().Load(s, j, ctx); !r) return r;
  v = s;
  return Ok();
}

void DescribeRecord(RecordBuilder<Sprite>& r) {
  static const char* kNotASprite = R"(expected a sprite: a texture name or {"texture", "rect", "pivot"}, got {kind})";
  r.NotAnObject(kNotASprite)
      .MissingKey(kNotASprite)
      .UnknownKey("unknown sprite key '{key}'")
      .BadValue(R"(sprite "{key}" {error})")
      // The texture names the sprite unless it has a name of its own.
      .Key("texture", &Sprite::texture, [](Sprite& s, const Json& t, const Json& sprite, LoadContext& ctx) -> Result<void> {
        if (!t.is_string()) return Fail(WordRecordError(kNotASprite, "", &sprite, {}, ""));
        s.texture = ctx.world().Module<GraphicsWorld>().materials().GetTexture(t.get<std::string>());
        // Only an empty name is filled, so a name given in the JSON wins whichever key is read
        // first.
        if (s.name.empty()) s.name = t.get<std::string>();
        return Ok();
      })
      .Required()
      .Nested("rect", &Sprite::rect, [](Rect& v, const Json& j, LoadContext&) {
        // The four numbers are stored from the address of x onwards, so Rect must keep x, y, width
        // and height adjacent and in this order.
        return LoadFloats(j, &v.x, 4, 4, "\"rect\" [x, y, width, height]");
      })
      .Nested("pivot", &Sprite::pivot, [](Vec2& v, const Json& j, LoadContext&) {
        return LoadFloats(j, &v.x, 2, 2, "\"pivot\" [x, y]");
      })
      .Field("name", &Sprite::name, [](std::string& v, const Json& j, LoadContext&) -> Result<void> {
        if (!j.is_string()) return Fail("must be a text");
        v = j.get<std::string>();
        return Ok();
      });
}

}  // namespace kerb
