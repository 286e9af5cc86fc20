// Loading object templates from content/templates/.
#include "engine/core/Template.h"

#include <fstream>
#include <sstream>

#include "engine/core/GameObject.h"
#include "engine/base/JsonText.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/World.h"

namespace kerb {

// Template objects are never found by searches nor woken.
void TemplateLibrary::MarkAsTemplate(GameObject& root) {
  // The flag goes on every object of the tree because World::HookList tests it on each component's
  // own object, not on the root.
  ForEachInTree(root, [](GameObject& o) { o.isTemplate_ = true; });
}

// The name becomes part of a file path, so separators and ".." are refused: "SedanRed" passes,
// while "", "cars/Sedan" and "..x" do not.
static bool ValidTemplateName(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n.find("..") == std::string::npos;
}

Result<ObjectTemplate*> TemplateLibrary::Get(const std::string& name, const Layers* layers) {
  // The lookup runs before the name check, so a template added from text or from an object is
  // found whatever its name looks like. An entry that is still being built is returned too, with
  // its loading flag set.
  if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
  if (!ValidTemplateName(name)) return Fail("'" + name + "' is not a template name");
  std::filesystem::path file = world_.contentDir() / "templates" / (name + ".json");
  std::ifstream in(file, std::ios::binary);
  if (!in) return Fail("template file not found: " + file.string(), file.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  Result<Json> doc = ParseJsonText(ss.str());
  if (!doc) return Fail(file.string() + ": " + doc.error(), file.string());
  return Build(name, file.string(), doc.value(), layers);
}

Result<ObjectTemplate*> TemplateLibrary::AddFromJson(const std::string& name, const std::string& jsonText) {
  Result<Json> doc = ParseJsonText(jsonText);
  if (!doc) return Fail(name + ": " + doc.error(), name);
  // The old template goes once the new text has parsed, so a syntax error leaves it in place. A
  // failure later, in Build, leaves neither.
  templates_.erase(name);
  return Build(name, name, doc.value(), nullptr);
}

ObjectTemplate* TemplateLibrary::AddFromObject(const std::string& name, GameObject* root) {
  auto t = std::make_unique<ObjectTemplate>();
  t->name = name;
  // The template keeps and marks a clone; the object passed in is not flagged.
  t->root = ObjectFactory::Clone(*root, nullptr);
  MarkAsTemplate(*t->root);
  ObjectTemplate* raw = t.get();
  templates_[name] = std::move(t);
  return raw;
}

Result<ObjectTemplate*> TemplateLibrary::Build(const std::string& name, const std::string& file, const Json& doc,
                                               const Layers* layers) {
  // A template file is one object description, optionally wrapped as {"object": {...}}.
  const Json& desc = doc.is_object() && doc.contains("object") ? doc["object"] : doc;
  auto t = std::make_unique<ObjectTemplate>();
  t->name = name;
  t->loading = true;
  ObjectTemplate* raw = t.get();
  // The entry is stored before its content is built, so a nested reference to the same name finds
  // it marked as loading instead of reading the file again without end.
  templates_[name] = std::move(t);

  LoadContext ctx(world_, file);
  ctx.SetLayers(layers);
  Result<GameObject*> root = ObjectFactory::Build(desc, nullptr, "", ctx);
  if (root) ctx.roots().push_back(root.value());  // references inside start at its name
  Result<void> checked = root ? ctx.RunDeferred() : Result<void>(root.failure());
  if (!checked) {
    // The half-built tree is thrown away and the entry removed, so the next Get starts afresh.
    // After the erase, raw points to freed memory and must not be used.
    if (root) world_.DiscardStaged({root.value()});
    templates_.erase(name);
    return checked.failure();
  }
  MarkAsTemplate(*root.value());
  raw->root = root.value();
  raw->loading = false;
  return raw;
}

Result<void> FieldTraits<TemplateRef>::Load(TemplateRef& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = {};
    return Ok();
  }
  if (!j.is_string()) return Fail("expected a template name, got " + JsonKind(j));
  v.name = j.get<std::string>();
  Result<ObjectTemplate*> t = ctx.Template(v.name);
  // On failure the pointer is null but the name stays, and the reference tests as false.
  v.tmpl = t.ValueOr(nullptr);
  if (!t) return t.failure();
  // Still loading: the template names itself (or a template that contains it); a copy
  // made at run time would make another copy of itself without end.
  if (v.tmpl->loading) {
    v.tmpl = nullptr;
    return Fail("template '" + v.name + "' refers to itself");
  }
  return Ok();
}

}  // namespace kerb
