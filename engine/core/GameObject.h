// Scene objects: name, tag, layer, active flag, transform and components.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/ComponentCast.h"
#include "engine/core/Transform.h"

namespace kerb {

class World;

class GameObject : public Tracked {
 public:
  GameObject(World& world, std::string name);
  ~GameObject() override;

  World& world() const { return world_; }
  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  const std::string& name() const { return name_; }
  void SetName(std::string n) { name_ = std::move(n); }
  const std::string& tag() const { return tag_; }
  void SetTag(std::string t);
  bool CompareTag(const std::string& t) const { return tag_ == t; }
  int layer() const { return layer_; }
  void SetLayer(int l) {
    const int now = (l >= 0 && l < 32) ? l : 0;
    if (now != layer_) Component::NoteActivityChange();
    layer_ = now;
  }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool on);

  // A template's objects are never active and never found: they only serve as originals.
  bool isTemplate() const { return isTemplate_; }
  // Destroy was called; the object goes at the end of the frame.
  bool destroying() const { return destroying_; }
  // Kept across scene loads (World::DontDestroyOnLoad marks the root).
  bool persistent() const { return persistent_; }

  // Adds a component; its OnCreate runs at once if the object is active.
  template <class T>
  T* AddComponent() {
    auto* c = static_cast<T*>(AddComponent(T::StaticClass()));
    return c;
  }
  Component* AddComponent(const ComponentClass& cls);

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->dead_)
        if (auto* t = ComponentCast<T>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->dead_)
        if (auto* t = ComponentCast<T>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first, this object first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.children())
      if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (auto* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Called by Transform when the parent changes (active-in-hierarchy follows the parent).
  void OnParentChanged();

 private:
  friend class World;
  friend class Component;
  friend class ObjectFactory;
  friend class TemplateLibrary;

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return;
    for (auto* c : GetComponents<T>()) out.push_back(c);
    for (Transform* child : transform_.children())
      child->gameObject().CollectInChildren<T>(out, includeInactive);
  }
  void UpdateActiveInHierarchy(bool parentActive);

  World& world_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool isTemplate_ = false;
  bool destroying_ = false;
  bool persistent_ = false;  // kept across scene loads
  bool adopted_ = false;     // belongs to the running scene (not staged by a loader)
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
};

// Visits `root` and every object below it, each parent before its children and children in
// order (the order their hooks run in). `fn` may change the objects it is given, but not the
// shape of the tree: the children of an object are read after `fn` has seen it.
template <class Object, class Fn>
  requires std::is_same_v<std::remove_const_t<Object>, GameObject>
void ForEachInTree(Object& root, Fn&& fn) {
  std::vector<Object*> stack{&root};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    fn(*o);
    const auto& kids = o->transform().children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(&(*it)->gameObject());
  }
}

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return object_->GetComponentInParent<T>();
}

// ----- references in scene files -----
// A reference is written as the path of names from a root of the file ("Canvas/Finish");
// null leaves it empty. `assign` takes the object once every object of the file exists and
// may refuse it.
Result<void> LoadObjectPath(const Json& j, LoadContext& ctx, std::function<Result<void>(GameObject*)> assign);

template <>
struct FieldTraits<Ref<GameObject>> {
  static const char* Name() { return "object reference"; }
  static Result<void> Load(Ref<GameObject>& v, const Json& j, LoadContext& ctx) {
    v = nullptr;
    return LoadObjectPath(j, ctx, [&v](GameObject* o) {
      v = o;
      return Ok();
    });
  }
  static void Copy(Ref<GameObject>& d, const Ref<GameObject>& s, const CloneMap& map) {
    auto it = map.find(s.get());
    d = it != map.end() ? static_cast<GameObject*>(it->second) : s.get();
  }
};

// A component reference is the path of the object that carries it; the first component of
// the field's class on that object is taken.
template <class T>
struct FieldTraits<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static const char* Name() { return "component reference"; }
  static Result<void> Load(Ref<T>& v, const Json& j, LoadContext& ctx) {
    v = nullptr;
    return LoadObjectPath(j, ctx, [&v](GameObject* o) -> Result<void> {
      T* c = o->GetComponent<T>();
      if (!c) return Fail("object '" + o->name() + "' has no " + T::StaticClass().name);
      v = c;
      return Ok();
    });
  }
  static void Copy(Ref<T>& d, const Ref<T>& s, const CloneMap& map) {
    auto it = map.find(s.get());
    d = it != map.end() ? static_cast<T*>(static_cast<Component*>(it->second)) : s.get();
  }
};

}  // namespace kerb
