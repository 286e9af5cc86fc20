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
  if (!j.is_object() || !j.contains("texture") || !j["texture"].is_string())
    return "expected a sprite: a texture name or {\"texture\", \"rect\", \"pivot\"}, got " + JsonKind(j);
  Sprite s;
  for (auto& [k, val] : j.items()) {
    if (k == "texture") {
      s.texture = lib.GetTexture(val.get<std::string>());
      if (s.name.empty()) s.name = val.get<std::string>();
    } else if (k == "rect") {
      if (std::string e = LoadFloats(val, &s.rect.x, 4, 4, "\"rect\" [x, y, width, height]"); !e.empty()) return e;
    } else if (k == "pivot") {
      if (std::string e = LoadFloats(val, &s.pivot.x, 2, 2, "\"pivot\" [x, y]"); !e.empty()) return e;
    } else if (k == "name") {
      if (!val.is_string()) return "sprite \"name\" must be a text";
      s.name = val.get<std::string>();
    } else {
      return "unknown sprite key '" + k + "'";
    }
  }
  v = s;
  return "";
}

}  // namespace kerb
