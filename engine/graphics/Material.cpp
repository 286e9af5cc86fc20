// Material properties and their scene-file form.
#include "engine/graphics/Material.h"

#include "engine/base/Json.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

Material::Material(std::string name, std::string shader) : name_(std::move(name)), shader_(std::move(shader)) {
  colors_[kColor] = Color::White();
}

Material::Material(const Material& other) { *this = other; name_ = other.name_ + " (Instance)"; }

Material& Material::operator=(const Material& other) {
  if (this == &other) return *this;
  name_ = other.name_;
  CopyPropertiesFrom(other);
  return *this;
}

void Material::CopyPropertiesFrom(const Material& other) {
  shader_ = other.shader_;
  colors_ = other.colors_;
  floats_ = other.floats_;
  textures_ = other.textures_;
  keywords_ = other.keywords_;
  renderQueue = other.renderQueue;
  Touch();
}

Color Material::GetColor(const std::string& p) const {
  auto it = colors_.find(p);
  return it == colors_.end() ? Color::White() : it->second;
}
void Material::SetColor(const std::string& p, Color c) {
  colors_[p] = c;
  Touch();
}

float Material::GetFloat(const std::string& p) const {
  auto it = floats_.find(p);
  return it == floats_.end() ? 0.0f : it->second;
}
void Material::SetFloat(const std::string& p, float v) {
  floats_[p] = v;
  Touch();
}

std::shared_ptr<Texture> Material::GetTexture(const std::string& p) const {
  auto it = textures_.find(p);
  return it == textures_.end() ? nullptr : it->second.texture;
}
void Material::SetTexture(const std::string& p, std::shared_ptr<Texture> t) {
  textures_[p].texture = std::move(t);
  Touch();
}

Vec2 Material::GetTextureOffset(const std::string& p) const {
  auto it = textures_.find(p);
  return it == textures_.end() ? Vec2{0, 0} : it->second.offset;
}
void Material::SetTextureOffset(const std::string& p, Vec2 o) {
  textures_[p].offset = o;
  Touch();
}

Vec2 Material::GetTextureScale(const std::string& p) const {
  auto it = textures_.find(p);
  return it == textures_.end() ? Vec2{1, 1} : it->second.scale;
}
void Material::SetTextureScale(const std::string& p, Vec2 s) {
  textures_[p].scale = s;
  Touch();
}

bool Material::HasProperty(const std::string& p) const {
  return colors_.count(p) || floats_.count(p) || textures_.count(p);
}

namespace {

std::string ReadVec2(const Json& j, Vec2& out, const char* what) {
  std::string err = LoadFloats(j, &out.x, 2, 2, "[x, y]");
  return err.empty() ? "" : std::string(what) + ": " + err;
}

std::string ReadTextureSlot(Material& m, const std::string& prop, const Json& j, MaterialLibrary& lib) {
  if (j.is_string()) {
    m.SetTexture(prop, lib.GetTexture(j.get<std::string>()));
    return "";
  }
  if (!j.is_object()) return "texture '" + prop + "': expected a texture name or {\"texture\", \"offset\", \"scale\"}";
  for (auto& [k, v] : j.items()) {
    if (k == "texture") {
      if (!v.is_string()) return "texture '" + prop + "': \"texture\" must be a name";
      m.SetTexture(prop, lib.GetTexture(v.get<std::string>()));
    } else if (k == "offset" || k == "scale") {
      Vec2 val;
      if (std::string e = ReadVec2(v, val, k.c_str()); !e.empty()) return "texture '" + prop + "': " + e;
      k == "offset" ? m.SetTextureOffset(prop, val) : m.SetTextureScale(prop, val);
    } else {
      return "texture '" + prop + "': unknown key '" + k + "'";
    }
  }
  return "";
}

}  // namespace

std::string ApplyMaterialJson(Material& m, const Json& j, World& world) {
  if (!j.is_object()) return "a material is a name or an object, got " + JsonKind(j);
  MaterialLibrary& lib = world.Module<GraphicsWorld>().materials();
  for (auto& [key, v] : j.items()) {
    if (key == "shader") {
      if (!v.is_string()) return "\"shader\" must be a text";
      m.SetShader(v.get<std::string>());
    } else if (key == "color") {
      Color c;
      if (std::string e = LoadColor(c, v); !e.empty()) return "\"color\": " + e;
      m.SetColor(c);
    } else if (key == "colors") {
      if (!v.is_object()) return "\"colors\" maps property names to colours";
      for (auto& [p, cv] : v.items()) {
        Color c;
        if (std::string e = LoadColor(c, cv); !e.empty()) return "colour '" + p + "': " + e;
        m.SetColor(p, c);
      }
    } else if (key == "floats") {
      if (!v.is_object()) return "\"floats\" maps property names to numbers";
      for (auto& [p, fv] : v.items()) {
        if (!fv.is_number()) return "float '" + p + "': expected a number, got " + JsonKind(fv);
        m.SetFloat(p, fv.get<float>());
      }
    } else if (key == "texture") {
      if (std::string e = ReadTextureSlot(m, Material::kMainTex, v, lib); !e.empty()) return e;
    } else if (key == "textureOffset" || key == "textureScale") {
      Vec2 val;
      if (std::string e = ReadVec2(v, val, key.c_str()); !e.empty()) return e;
      key == "textureOffset" ? m.SetMainTextureOffset(val) : m.SetMainTextureScale(val);
    } else if (key == "textures") {
      if (!v.is_object()) return "\"textures\" maps property names to textures";
      for (auto& [p, tv] : v.items())
        if (std::string e = ReadTextureSlot(m, p, tv, lib); !e.empty()) return e;
    } else if (key == "keywords") {
      if (!v.is_array()) return "\"keywords\" must be a list of texts";
      for (auto& k : v) {
        if (!k.is_string()) return "\"keywords\" must be a list of texts";
        m.EnableKeyword(k.get<std::string>());
      }
    } else if (key == "renderQueue") {
      if (!v.is_number_integer()) return "\"renderQueue\" must be an integer";
      m.renderQueue = v.get<int>();
    } else if (key == "name" || key == "comment") {
      // the name is the library key; comments are for people
    } else {
      return "unknown material key '" + key + "'";
    }
  }
  return "";
}

std::string LoadMaterialField(std::shared_ptr<Material>& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = nullptr;
    return "";
  }
  if (j.is_string()) {
    v = ctx.world().Module<GraphicsWorld>().materials().Resolve(j.get<std::string>());
    return "";
  }
  if (j.is_object()) {
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "Material";
    auto m = std::make_shared<Material>(name);
    if (std::string e = ApplyMaterialJson(*m, j, ctx.world()); !e.empty()) return e;
    v = std::move(m);
    return "";
  }
  return "expected a material name or definition, got " + JsonKind(j);
}

std::string LoadTextureField(std::shared_ptr<Texture>& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = nullptr;
    return "";
  }
  if (!j.is_string()) return "expected a texture name, got " + JsonKind(j);
  v = ctx.world().Module<GraphicsWorld>().materials().GetTexture(j.get<std::string>());
  return "";
}

}  // namespace kerb
