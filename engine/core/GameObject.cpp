// Scene objects: components and the active-in-hierarchy state.
#include "engine/core/GameObject.h"

#include "engine/core/World.h"

namespace kerb {

// Keeps a scene object's components and active-in-hierarchy state in step with the world.
// SetActive and OnParentChanged look up the parent's state, with a root treated as if its parent
// were active, and hand it to UpdateActiveInHierarchy, which switches this object's components
// first and then recurses into the children.
GameObject::GameObject(World& world, std::string name)
    : world_(world), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

Component* GameObject::AddComponent(const ComponentClass& cls) {
  std::unique_ptr<Component> c = cls.create();
  Component* raw = c.get();
  raw->object_ = this;
  components_.push_back(std::move(c));
  world_.RegisterComponent(raw);
  // On a staged or inactive object the component is only registered; UpdateActiveInHierarchy
  // activates it once the object turns active.
  if (adopted_ && activeInHierarchy_ && !destroying_) world_.ActivateComponent(*raw);
  return raw;
}

void GameObject::SetTag(std::string t) {
  if (t == tag_) return;
  tag_ = std::move(t);
  world_.NoteStructureChange();  // what a search by tag finds
}

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  Transform* p = transform_.parent();
  UpdateActiveInHierarchy(p ? p->gameObject().activeInHierarchy_ : true);
}

void GameObject::OnParentChanged() {
  world_.NoteStructureChange();
  Transform* p = transform_.parent();
  UpdateActiveInHierarchy(p ? p->gameObject().activeInHierarchy_ : true);
}

void GameObject::UpdateActiveInHierarchy(bool parentActive) {
  bool now = parentActive && activeSelf_ && adopted_ && !isTemplate_;
  // An unchanged state ends the walk here, so the children are not visited.
  if (now == activeInHierarchy_) return;
  activeInHierarchy_ = now;
  world_.NoteStructureChange();
  Component::NoteActivityChange();
  // Hooks may add components or children: walk by index.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->dead_) continue;
    if (now)
      world_.ActivateComponent(*c);
    else
      world_.DeactivateComponent(*c, true);
    if (activeInHierarchy_ != now) return;  // a hook flipped us back; that call did the rest
  }
  const auto& kids = transform_.children();
  // Reads the member again for each child, so a hook that flips this object midway is respected.
  for (size_t i = 0; i < kids.size(); ++i) kids[i]->gameObject().UpdateActiveInHierarchy(activeInHierarchy_);
}

}  // namespace kerb
