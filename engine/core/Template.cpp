// Loading object templates from content/templates/.
#include "engine/core/Template.h"

#include <fstream>
#include <sstream>

#include "engine/core/GameObject.h"
#include "engine/base/JsonText.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/World.h"

namespace kerb {

static bool ValidTemplateName(const std::string& n) {
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n.find("..") == std::string::npos;
}

ObjectTemplate* TemplateLibrary::Get(const std::string& name, std::string& error) {
  if (auto it = templates_.find(name); it != templates_.end()) return it->second.get();
  if (!ValidTemplateName(name)) {
    error = "'" + name + "' is not a template name";
    return nullptr;
  }
  std::filesystem::path file = world_.contentDir() / "templates" / (name + ".json");
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "template file not found: " + file.string();
    return nullptr;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  Json doc;
  if (std::string err; !ParseJsonText(ss.str(), doc, err)) {
    error = file.string() + ": " + err;
    return nullptr;
  }
  return Build(name, file.string(), doc, error);
}

ObjectTemplate* TemplateLibrary::AddFromJson(const std::string& name, const std::string& jsonText,
                                             std::string& error) {
  Json doc;
  if (std::string err; !ParseJsonText(jsonText, doc, err)) {
    error = name + ": " + err;
    return nullptr;
  }
  templates_.erase(name);
  return Build(name, name, doc, error);
}

ObjectTemplate* TemplateLibrary::AddFromObject(const std::string& name, GameObject* root) {
  auto t = std::make_unique<ObjectTemplate>();
  t->name = name;
  t->root = ObjectFactory::Clone(*root, nullptr);
  std::vector<GameObject*> stack{t->root};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->isTemplate_ = true;
    for (Transform* c : o->transform().children()) stack.push_back(&c->gameObject());
  }
  ObjectTemplate* raw = t.get();
  templates_[name] = std::move(t);
  return raw;
}

ObjectTemplate* TemplateLibrary::Build(const std::string& name, const std::string& file, const Json& doc,
                                       std::string& error) {
  // A template file is one object description, optionally wrapped as {"object": {...}}.
  const Json& desc = doc.is_object() && doc.contains("object") ? doc["object"] : doc;
  auto t = std::make_unique<ObjectTemplate>();
  t->name = name;
  t->loading = true;
  ObjectTemplate* raw = t.get();
  templates_[name] = std::move(t);

  LoadContext ctx(world_, file);
  std::string err;
  GameObject* root = ObjectFactory::Build(desc, nullptr, "", ctx, err);
  if (root) ctx.roots().push_back(root);
  if (err.empty()) err = ctx.RunDeferred();
  if (!err.empty()) {
    if (root) world_.DiscardStaged({root});
    templates_.erase(name);
    error = err;
    return nullptr;
  }
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    o->isTemplate_ = true;
    for (Transform* c : o->transform().children()) stack.push_back(&c->gameObject());
  }
  raw->root = root;
  raw->loading = false;
  return raw;
}

std::string FieldTraits<TemplateRef>::Load(TemplateRef& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = {};
    return "";
  }
  if (!j.is_string()) return "expected a template name, got " + JsonKind(j);
  v.name = j.get<std::string>();
  std::string err;
  v.tmpl = ctx.Template(v.name, err);
  if (!v.tmpl) return err;
  // Still loading: the template names itself (or a template that contains it); a copy
  // made at run time would make another copy of itself without end.
  if (v.tmpl->loading) {
    v.tmpl = nullptr;
    return "template '" + v.name + "' refers to itself";
  }
  return "";
}

}  // namespace kerb
