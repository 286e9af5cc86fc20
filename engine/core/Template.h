// Object templates: object trees loaded from content/templates/NAME.json that are never part
// of a scene themselves and serve as originals for World::Instantiate.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/core/Reflection.h"

namespace kerb {

class GameObject;
class Layers;
class World;

class ObjectTemplate {
 public:
  std::string name;
  GameObject* root = nullptr;  // owned by the world, inactive, never found by searches
  bool loading = false;
};

class TemplateLibrary {
 public:
  explicit TemplateLibrary(World& world) : world_(world) {}
  // The template from content/templates/NAME.json, loaded on first use (its layer names read
  // with `layers`, null: the world's); fails if the file is missing or bad.
  Result<ObjectTemplate*> Get(const std::string& name, const Layers* layers = nullptr);
  // Makes a template from JSON text (tests and tools); replaces one of the same name.
  Result<ObjectTemplate*> AddFromJson(const std::string& name, const std::string& jsonText);
  // Makes a template out of an object built in code; the object becomes the template's root.
  ObjectTemplate* AddFromObject(const std::string& name, GameObject* root);
  // Every template loaded so far, by name.
  template <class Fn>
  void ForEach(Fn fn) const {
    for (const auto& [name, t] : templates_) fn(*t);
  }

 private:
  static void MarkAsTemplate(GameObject& root);
  Result<ObjectTemplate*> Build(const std::string& name, const std::string& file, const Json& doc,
                                const Layers* layers);
  World& world_;
  std::map<std::string, std::unique_ptr<ObjectTemplate>> templates_;
};

// A designer setting naming a template: written as its name ("SedanRed"); null leaves it empty.
struct TemplateRef {
  std::string name;
  ObjectTemplate* tmpl = nullptr;
  explicit operator bool() const { return tmpl && tmpl->root; }
  const ObjectTemplate* operator->() const { return tmpl; }
};

template <>
struct FieldTraits<TemplateRef> {
  static const char* Name() { return "template"; }
  static Result<void> Load(TemplateRef& v, const Json& j, LoadContext& ctx);
  static void Copy(TemplateRef& d, const TemplateRef& s, const CloneMap&) { d = s; }
};

}  // namespace kerb
