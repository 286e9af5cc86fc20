// Tests of materials and renderers' material arrays: per-renderer instances keep changes to
// themselves, and scene files resolve materials by name or inline definition.
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/Json.h"
#include "engine/core/Core.h"
#include "engine/graphics/GraphicsWorld.h"
#include "engine/graphics/Material.h"
#include "engine/graphics/MeshFilter.h"
#include "engine/graphics/MeshRenderer.h"

namespace kerb {
namespace {

// Pairs an edit with a test that detects it, so the same edit can be looked for on each material
// that should or should not have it. The values used, such as 3.5 and 0.25, are exact in binary,
// so plain equality is enough.
struct Change {
  const char* name;
  std::function<void(Material&)> apply;
  std::function<bool(const Material&)> changed;
};

// Asking a renderer for its materials gives it copies of its own, and from then on it holds those
// copies. Each kind of property gets a row, because a copy that still shared part of its data with
// the source, such as a table of textures, would leak just that kind of change.
TEST(MaterialTest, InstancesDoNotLeakToOtherRenderers) {
  const std::vector<Change> changes = {
      {"tint colour", [](Material& m) { m.SetColor(Material::kTintColor, Color::Red()); },
       [](const Material& m) { return m.GetColor(Material::kTintColor) == Color::Red(); }},
      {"intensity", [](Material& m) { m.SetFloat(Material::kIntensity, 3.5f); },
       [](const Material& m) { return m.GetFloat(Material::kIntensity) == 3.5f; }},
      {"main texture offset", [](Material& m) { m.SetMainTextureOffset({0.25f, 0.5f}); },
       [](const Material& m) { return m.mainTextureOffset() == Vec2{0.25f, 0.5f}; }},
      {"emission texture offset", [](Material& m) { m.SetTextureOffset("_EmissionMap", {0, 0.75f}); },
       [](const Material& m) { return m.GetTextureOffset("_EmissionMap") == Vec2{0, 0.75f}; }},
      {"main texture", [](Material& m) { m.SetMainTexture(Texture::Solid(Color::Blue(), "Blue")); },
       [](const Material& m) { return m.mainTexture() && m.mainTexture()->name() == "Blue"; }},
  };
  for (const Change& ch : changes) {
    SCOPED_TRACE(ch.name);
    World world;
    auto shared = std::make_shared<Material>("Body");
    auto second = std::make_shared<Material>("Glass");
    auto* a = world.CreateObject("A")->AddComponent<MeshRenderer>();
    auto* b = world.CreateObject("B")->AddComponent<MeshRenderer>();
    // Both renderers start with the same two material objects, so a leak could show either in the
    // shared material or through the other renderer.
    a->SetSharedMaterials({shared, second});
    b->SetSharedMaterials({shared, second});

    auto& own = a->materials();
    EXPECT_EQ(own.size(), 2u);
    // The checks below index both entries, so a wrong size skips the rest of this row.
    if (own.size() != 2u) continue;
    EXPECT_NE(own[0], shared);
    // All slots are copied by the one call, not just the first.
    EXPECT_NE(own[1], second);
    EXPECT_EQ(own[0]->name(), "Body (Instance)");
    ch.apply(*own[0]);

    // The shared list of this renderer now holds the instance, so the change is visible without
    // asking for instances again.
    EXPECT_TRUE(ch.changed(*a->sharedMaterials()[0]));
    EXPECT_FALSE(ch.changed(*shared)) << "the shared material changed";
    EXPECT_FALSE(ch.changed(*b->sharedMaterials()[0])) << "the other renderer changed";
    EXPECT_EQ(b->sharedMaterials()[0], shared);
    // Asking again gives the same instances, not fresh copies that drop the change.
    EXPECT_EQ(a->materials()[0], own[0]);
    // The single-material call returns the first slot's instance, the one that was changed.
    EXPECT_TRUE(ch.changed(*a->material()));
  }
}

// The counterpart of the test above: the shared accessor makes no copy, so a write through one
// renderer is a write to the object both hold.
TEST(MaterialTest, ChangingASharedMaterialShowsOnEveryRendererHoldingIt) {
  World world;
  auto shared = std::make_shared<Material>("Road");
  auto* a = world.CreateObject("A")->AddComponent<MeshRenderer>();
  auto* b = world.CreateObject("B")->AddComponent<MeshRenderer>();
  a->SetSharedMaterial(shared);
  b->SetSharedMaterial(shared);
  a->sharedMaterial()->SetFloat(Material::kEmissionIntensity, 2);
  EXPECT_EQ(b->sharedMaterial()->GetFloat(Material::kEmissionIntensity), 2);
}

// White and a scale of 1 leave whatever they are multiplied with unchanged, so a missing property
// has no effect.
TEST(MaterialTest, UnknownPropertiesReadAsNeutralValues) {
  Material m;
  EXPECT_EQ(m.GetColor("_Nothing"), Color::White());
  EXPECT_EQ(m.GetFloat("_Nothing"), 0);
  EXPECT_EQ(m.GetTexture("_Nothing"), nullptr);
  EXPECT_EQ(m.GetTextureScale("_Nothing"), (Vec2{1, 1}));
  // Asked last, so it also shows that the reads above did not create the property.
  EXPECT_FALSE(m.HasProperty("_Nothing"));
}

TEST(MaterialTest, SceneFileResolvesNamedAndInlineMaterials) {
  World world;
  // The last check of this test looks for the absence of a warning, so messages from before must
  // not be in the log.
  Log::Clear();
  Result<void> r = world.LoadSceneJson("Materials", R"({
    "materials": {"Road": {"color": [0.2, 0.2, 0.2], "shader": "standard", "texture": "Asphalt",
                           "textureScale": [4, 4], "floats": {"_Intensity": 0.5}}},
    "objects": [
      {"name": "RoadA", "components": [{"type": "MeshFilter", "fields": {"mesh": "Plane"}},
                                       {"type": "MeshRenderer", "fields": {"materials": ["Road"]}}]},
      {"name": "RoadB", "components": [{"type": "MeshRenderer", "fields": {"materials": ["Road"]}}]},
      {"name": "Sign", "components": [{"type": "MeshRenderer", "fields": {"materials": [
         {"name": "SignFace", "shader": "unlit", "color": "#FF0000", "texture": "Stop"}, "Road"]}}]}
    ]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* a = world.Find("RoadA")->GetComponent<MeshRenderer>();
  auto* b = world.Find("RoadB")->GetComponent<MeshRenderer>();
  auto* sign = world.Find("Sign")->GetComponent<MeshRenderer>();
  // Must hold before the single-material checks below, which read the first entry through a
  // pointer.
  ASSERT_EQ(a->sharedMaterials().size(), 1u);
  // The section runs after the objects are built, and still defines the material they hold.
  EXPECT_EQ(a->sharedMaterial(), b->sharedMaterial());
  // The file gives three components; alpha is filled in as 1.
  EXPECT_EQ(a->sharedMaterial()->color(), (Color{0.2f, 0.2f, 0.2f, 1}));
  EXPECT_EQ(a->sharedMaterial()->mainTexture()->name(), "Asphalt");
  EXPECT_EQ(a->sharedMaterial()->mainTextureScale(), (Vec2{4, 4}));
  EXPECT_EQ(a->sharedMaterial()->GetFloat("_Intensity"), 0.5f);
  ASSERT_EQ(sign->sharedMaterials().size(), 2u);
  EXPECT_EQ(sign->sharedMaterials()[0]->shader(), "unlit");
  EXPECT_EQ(sign->sharedMaterials()[0]->color(), Color::Red());
  // A named material in a list that also has an inline one still resolves to the same object the
  // other renderers hold.
  EXPECT_EQ(sign->sharedMaterials()[1], a->sharedMaterial());
  // The objects use "Road" before its section has been read, so the check for undefined names must
  // wait until the whole scene is loaded.
  EXPECT_FALSE(Log::Contains(LogLevel::Warning, "not defined"));
}

// Each message is searched for as a fragment, so text around it, such as where in the file the
// problem is, may change. The third case fails in the materials section itself, with no objects,
// and must name the material.
TEST(MaterialTest, SceneFileErrorsNameTheProblem) {
  struct Case {
    const char* what;
    const char* json;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unknown material key", R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer",
         "fields": {"materials": [{"colour": [1, 0, 0]}]}}]}]})", "unknown material key 'colour'"},
      {"bad colour", R"({"objects": [{"name": "A", "components": [{"type": "MeshRenderer",
         "fields": {"materials": [{"color": "red"}]}}]}]})", "\"color\""},
      {"bad section", R"({"materials": {"Road": {"floats": {"_Intensity": "high"}}}})", "material 'Road'"},
      {"unknown mesh", R"({"objects": [{"name": "A", "components": [{"type": "MeshFilter",
         "fields": {"mesh": "Teapot"}}]}]})", "unknown mesh 'Teapot'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World world;
    Result<void> r = world.LoadSceneJson("Bad", c.json);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
  }
}

// An undefined material is softer than an unknown mesh: the scene still loads, with a warning, and
// the renderer gets a usable white material instead of a null pointer.
TEST(MaterialTest, UndefinedNamedMaterialIsReportedOnLoad) {
  World world;
  Log::Clear();
  Result<void> r = world.LoadSceneJson("Missing", R"({"objects": [{"name": "A", "components": [
      {"type": "MeshRenderer", "fields": {"materials": ["NoSuchMaterial"]}}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "Material 'NoSuchMaterial' is used but not defined"));
  EXPECT_EQ(world.Find("A")->GetComponent<MeshRenderer>()->sharedMaterial()->color(), Color::White());
}

TEST(MaterialTest, TemplateCopiesShareMaterialsButInstanceSeparately) {
  World world;
  auto shared = std::make_shared<Material>("Paint");
  GameObject* original = world.CreateObject("Car");
  original->AddComponent<MeshRenderer>()->SetSharedMaterial(shared);
  // Instantiating copies the object but hands over the same material pointer, as the next check
  // shows.
  GameObject* copy = world.Instantiate(*original);
  auto* r = copy->GetComponent<MeshRenderer>();
  EXPECT_EQ(r->sharedMaterial(), shared);
  // Asking for the material makes an instance for the copy's renderer, so the colour reaches
  // neither the shared material nor the original object.
  r->material()->SetColor(Color::Green());
  EXPECT_EQ(shared->color(), Color::White());
  EXPECT_EQ(original->GetComponent<MeshRenderer>()->sharedMaterial()->color(), Color::White());
}

}  // namespace
}  // namespace kerb
