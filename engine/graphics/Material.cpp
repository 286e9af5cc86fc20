// Material properties and their scene-file form.
#include "engine/graphics/Material.h"

#include "engine/base/Json.h"
#include "engine/core/World.h"
#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

// Holds a material's shader, colours, floats, texture slots and keywords, and fills them from
// JSON. The getters return a default for a missing property without adding it, while the setters
// here create the entry and call Touch. ApplyMaterialJson handles one key after another and stops
// at the first bad one. LoadMaterialField chooses between null, a library name and an inline
// definition, which it builds through ApplyMaterialJson.
Material::Material(std::string name, std::string shader) : name_(std::move(name)), shader_(std::move(shader)) {
  // Stored rather than left to GetColor's fallback, so HasProperty finds kColor on a new material.
  colors_[kColor] = Color::White();
}

// The assignment also copies the plain name, so the suffix has to be set after it. A copy of
// "Road" is "Road (Instance)", and a copy of that gets the suffix twice.
Material::Material(const Material& other) { *this = other; name_ = other.name_ + " (Instance)"; }

// The atomic add keeps the count right when materials die on several threads; relaxed order
// promises nothing about other memory.
Material::~Material() { destroyed_.fetch_add(1, std::memory_order_relaxed); }

Material& Material::operator=(const Material& other) {
  if (this == &other) return *this;
  name_ = other.name_;
  CopyPropertiesFrom(other);
  return *this;
}

// Leaves name_ alone, so a material can take on another's look under its own name. Texture
// pointers are shared, so both materials then use the same Texture objects.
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
  // Null also comes back for a slot that exists only because its offset or scale was set.
  return it == textures_.end() ? nullptr : it->second.texture;
}
void Material::SetTexture(const std::string& p, std::shared_ptr<Texture> t) {
  // Creates the slot if needed and touches only its texture, so texture, offset and scale can be
  // set in any order.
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
  // The fallback is 1, not 0, so that a missing slot means an unscaled texture.
  return it == textures_.end() ? Vec2{1, 1} : it->second.scale;
}
void Material::SetTextureScale(const std::string& p, Vec2 s) {
  textures_[p].scale = s;
  Touch();
}

bool Material::HasProperty(const std::string& p) const {
  // A texture slot counts even when it holds no texture, for example after SetTextureOffset alone.
  return colors_.count(p) || floats_.count(p) || textures_.count(p);
}

namespace {

Result<void> ReadVec2(const Json& j, Vec2& out, const char* what) {
  Result<void> r = LoadFloats(j, &out.x, 2, 2, "[x, y]");
  if (!r) return r.Prefixed(std::string(what) + ": ");
  return Ok();
}

Result<void> ReadTextureSlot(Material& m, const std::string& prop, const Json& j, MaterialLibrary& lib) {
  if (j.is_string()) {
    m.SetTexture(prop, lib.GetTexture(j.get<std::string>()));
    return Ok();
  }
  if (!j.is_object()) return Fail("texture '" + prop + "': expected a texture name or {\"texture\", \"offset\", \"scale\"}");
  // Only the keys present are applied: an object with just "offset" keeps the slot's current
  // texture and scale.
  for (auto& [k, v] : j.items()) {
    if (k == "texture") {
      if (!v.is_string()) return Fail("texture '" + prop + "': \"texture\" must be a name");
      m.SetTexture(prop, lib.GetTexture(v.get<std::string>()));
    } else if (k == "offset" || k == "scale") {
      Vec2 val;
      if (Result<void> r = ReadVec2(v, val, k.c_str()); !r) return r.Prefixed("texture '" + prop + "': ");
      k == "offset" ? m.SetTextureOffset(prop, val) : m.SetTextureScale(prop, val);
    } else {
      return Fail("texture '" + prop + "': unknown key '" + k + "'");
    }
  }
  return Ok();
}

}  // namespace

// Edits m in place with no rollback, so after a failure the keys already handled stay applied. A
// caller that needs all or nothing should fill a fresh material, as LoadMaterialField does.
Result<void> ApplyMaterialJson(Material& m, const Json& j, World& world) {
  if (!j.is_object()) return Fail("a material is a name or an object, got " + JsonKind(j));
  MaterialLibrary& lib = world.Module<GraphicsWorld>().materials();
  for (auto& [key, v] : j.items()) {
    if (key == "shader") {
      if (!v.is_string()) return Fail("\"shader\" must be a text");
      m.SetShader(v.get<std::string>());
    } else if (key == "color") {
      Color c;
      if (Result<void> r = LoadColor(c, v); !r) return r.Prefixed("\"color\": ");
      m.SetColor(c);
    } else if (key == "colors") {
      if (!v.is_object()) return Fail("\"colors\" maps property names to colours");
      for (auto& [p, cv] : v.items()) {
        Color c;
        if (Result<void> r = LoadColor(c, cv); !r) return r.Prefixed("colour '" + p + "': ");
        m.SetColor(p, c);
      }
    } else if (key == "floats") {
      if (!v.is_object()) return Fail("\"floats\" maps property names to numbers");
      for (auto& [p, fv] : v.items()) {
        if (!fv.is_number()) return Fail("float '" + p + "': expected a number, got " + JsonKind(fv));
        m.SetFloat(p, fv.get<float>());
      }
    } else if (key == "texture") {
      if (Result<void> r = ReadTextureSlot(m, Material::kMainTex, v, lib); !r) return r;
    } else if (key == "textureOffset" || key == "textureScale") {
      Vec2 val;
      if (Result<void> r = ReadVec2(v, val, key.c_str()); !r) return r;
      key == "textureOffset" ? m.SetMainTextureOffset(val) : m.SetMainTextureScale(val);
    } else if (key == "textures") {
      if (!v.is_object()) return Fail("\"textures\" maps property names to textures");
      for (auto& [p, tv] : v.items())
        if (Result<void> r = ReadTextureSlot(m, p, tv, lib); !r) return r;
    } else if (key == "keywords") {
      if (!v.is_array()) return Fail("\"keywords\" must be a list of texts");
      for (auto& k : v) {
        if (!k.is_string()) return Fail("\"keywords\" must be a list of texts");
        m.EnableKeyword(k.get<std::string>());
      }
    } else if (key == "renderQueue") {
      // Checks the stored number type, so 2000.0 is refused just like 2000.5.
      if (!v.is_number_integer()) return Fail("\"renderQueue\" must be an integer");
      m.renderQueue = v.get<int>();
    } else if (key == "name" || key == "comment") {
      // the name is the library key; comments are for people
    } else {
      // Failing here turns a misspelt key into a load error instead of a silently missing setting.
      return Fail("unknown material key '" + key + "'");
    }
  }
  return Ok();
}

Result<void> LoadMaterialField(std::shared_ptr<Material>& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = nullptr;
    return Ok();
  }
  if (j.is_string()) {
    v = ctx.world().Module<GraphicsWorld>().materials().Resolve(j.get<std::string>());
    return Ok();
  }
  if (j.is_object()) {
    // The contains check must come first, since indexing a const object with an absent key is not
    // allowed. A "name" that is not a text falls back to "Material" without an error.
    std::string name = j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : "Material";
    auto m = std::make_shared<Material>(name);
    if (Result<void> r = ApplyMaterialJson(*m, j, ctx.world()); !r) return r;
    // Assigned only once the whole definition has been read, so a failure leaves the field's
    // previous material in place.
    v = std::move(m);
    return Ok();
  }
  return Fail("expected a material name or definition, got " + JsonKind(j));
}

Result<void> LoadTextureField(std::shared_ptr<Texture>& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = nullptr;
    return Ok();
  }
  // A texture has no inline form, so an object that would do for a material field fails here.
  if (!j.is_string()) return Fail("expected a texture name, got " + JsonKind(j));
  v = ctx.world().Module<GraphicsWorld>().materials().GetTexture(j.get<std::string>());
  return Ok();
}

}  // namespace kerb
