// Materials: a shader kind and named colour, float and texture properties. Renderers share
// materials by pointer; copying one makes an instance whose changes stay its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/base/Math.h"
#include "engine/core/Reflection.h"
#include "engine/graphics/Texture.h"

namespace kerb {

// Texture slot of a material: the picture and how its coordinates are shifted and repeated.
struct TextureSlot {
  std::shared_ptr<Texture> texture;
  Vec2 offset{0, 0};
  Vec2 scale{1, 1};
};

class Material {
 public:
  // Property names the engine's shaders read.
  static constexpr const char* kColor = "_Color";
  static constexpr const char* kTintColor = "_TintColor";
  static constexpr const char* kEmissionColor = "_EmissionColor";
  static constexpr const char* kMainTex = "_MainTex";
  // A second layer over the main texture, with its own offset and scale (ripples on water):
  // drawn multiplied by twice its value, so mid grey leaves the picture unchanged.
  static constexpr const char* kSpecTex = "_SpecTex";
  static constexpr const char* kIntensity = "_Intensity";
  static constexpr const char* kEmissionIntensity = "_EmissionIntensity";

  explicit Material(std::string name = "Material", std::string shader = "standard");
  // An instance: the same shader and property values in storage of its own, named "X (Instance)".
  Material(const Material& other);
  Material& operator=(const Material& other);
  ~Material();
  // Takes the other's shader and properties, keeping this material's name.
  void CopyPropertiesFrom(const Material& other);

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); Touch(); }
  // "standard" (lit), "unlit", "transparent", "additive", "particles" ...: the renderer's choice.
  const std::string& shader() const { return shader_; }
  void SetShader(std::string s) { shader_ = std::move(s); Touch(); }

  // ----- colours (unknown ones read as white, like an untinted surface) -----
  Color color() const { return GetColor(kColor); }
  void SetColor(Color c) { SetColor(kColor, c); }
  Color GetColor(const std::string& property) const;
  void SetColor(const std::string& property, Color c);
  bool HasColor(const std::string& property) const { return colors_.count(property) > 0; }

  // ----- floats (unknown ones read as 0) -----
  float GetFloat(const std::string& property) const;
  void SetFloat(const std::string& property, float v);
  int GetInt(const std::string& property) const { return static_cast<int>(GetFloat(property)); }
  void SetInt(const std::string& property, int v) { SetFloat(property, static_cast<float>(v)); }
  bool HasFloat(const std::string& property) const { return floats_.count(property) > 0; }

  // ----- textures -----
  std::shared_ptr<Texture> mainTexture() const { return GetTexture(kMainTex); }
  void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture(kMainTex, std::move(t)); }
  std::shared_ptr<Texture> GetTexture(const std::string& property) const;
  void SetTexture(const std::string& property, std::shared_ptr<Texture> t);
  Vec2 mainTextureOffset() const { return GetTextureOffset(kMainTex); }
  void SetMainTextureOffset(Vec2 o) { SetTextureOffset(kMainTex, o); }
  Vec2 mainTextureScale() const { return GetTextureScale(kMainTex); }
  void SetMainTextureScale(Vec2 s) { SetTextureScale(kMainTex, s); }
  Vec2 GetTextureOffset(const std::string& property) const;
  void SetTextureOffset(const std::string& property, Vec2 offset);
  Vec2 GetTextureScale(const std::string& property) const;
  void SetTextureScale(const std::string& property, Vec2 scale);

  bool HasProperty(const std::string& property) const;

  // ----- shader switches ("_EMISSION" ...) -----
  void EnableKeyword(const std::string& k) { keywords_.insert(k); Touch(); }
  void DisableKeyword(const std::string& k) { keywords_.erase(k); Touch(); }
  bool IsKeywordEnabled(const std::string& k) const { return keywords_.count(k) > 0; }

  // Lower draws first; transparent shaders draw after opaque ones.
  int renderQueue = 2000;

  // For the renderer: every property, and a number bumped by each change.
  const std::map<std::string, Color>& colors() const { return colors_; }
  const std::map<std::string, float>& floats() const { return floats_; }
  const std::map<std::string, TextureSlot>& textures() const { return textures_; }
  const std::set<std::string>& keywords() const { return keywords_; }
  unsigned version() const { return version_; }
  // Materials destroyed so far, in every world: a cache held by materials (weakly) has nothing
  // to drop while this stands still.
  static uint64_t Destroyed() { return destroyed_.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<uint64_t> destroyed_{0};
  void Touch() { ++version_; }
  std::string name_;
  std::string shader_;
  std::map<std::string, Color> colors_;
  std::map<std::string, float> floats_;
  std::map<std::string, TextureSlot> textures_;
  std::set<std::string> keywords_;
  unsigned version_ = 0;
};

using MaterialPtr = std::shared_ptr<Material>;

// Reads a material definition ({"shader", "color", "colors", "floats", "texture",
// "textureOffset", "textureScale", "textures", "keywords", "renderQueue"}) into `m`;
// texture names are resolved through the world's material library.
Result<void> ApplyMaterialJson(Material& m, const Json& j, World& world);

// A material in a scene file: the name of a shared material ("Road"), or an inline definition
// that makes a material of its own. Template copies share the original's material.
Result<void> LoadMaterialField(std::shared_ptr<Material>& v, const Json& j, LoadContext& ctx);

template <>
struct FieldTraits<std::shared_ptr<Material>> {
  static const char* Name() { return "material"; }
  static Result<void> Load(std::shared_ptr<Material>& v, const Json& j, LoadContext& ctx) {
    return LoadMaterialField(v, j, ctx);
  }
  static void Copy(std::shared_ptr<Material>& d, const std::shared_ptr<Material>& s, const CloneMap&) { d = s; }
};

// A texture in a scene file: its name in the world's material library (or content/textures/).
Result<void> LoadTextureField(std::shared_ptr<Texture>& v, const Json& j, LoadContext& ctx);

template <>
struct FieldTraits<std::shared_ptr<Texture>> {
  static const char* Name() { return "texture"; }
  static Result<void> Load(std::shared_ptr<Texture>& v, const Json& j, LoadContext& ctx) {
    return LoadTextureField(v, j, ctx);
  }
  static void Copy(std::shared_ptr<Texture>& d, const std::shared_ptr<Texture>& s, const CloneMap&) { d = s; }
};

}  // namespace kerb
