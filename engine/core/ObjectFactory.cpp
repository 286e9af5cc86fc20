// Scene-file objects to staged object trees, and copies of object trees.
#include "engine/core/ObjectFactory.h"

#include <algorithm>

#include "engine/base/Json.h"
#include "engine/core/GameObject.h"
#include "engine/core/Template.h"
#include "engine/core/World.h"

namespace kerb {

namespace {

// Turns JSON descriptions into staged object trees and copies existing trees. Build calls
// BuildInto, which creates an object or clones a template, applies its settings and components,
// then recurses into the children; the first failure stops the work and Build discards what was
// made. Checks of component settings are deferred through the LoadContext until the file's objects
// exist. Clone works in two passes, creating the objects and components before copying fields, so
// that references within the tree can be pointed at the copies.
const char* const kObjectKeys[] = {"name", "tag", "layer", "active", "position", "rotation", "scale",
                                   "components", "children", "template", "overrides", "comment"};
const char* const kComponentKeys[] = {"type", "enabled", "fields", "comment"};

// N is deduced from the array, so a key can be added to a list without keeping a count beside it.
template <size_t N>
bool KnownKey(const std::string& k, const char* const (&keys)[N]) {
  for (const char* key : keys)
    if (k == key) return true;
  return false;
}

Result<void> LoadFields(Component& c, const Json& fields, LoadContext& ctx) {
  if (!fields.is_object()) return ctx.Failure("\"fields\" must be an object");
  const ComponentClass& cls = c.Class();
  for (auto& [fname, value] : fields.items()) {
    // Set before the lookup, so that an unknown name is reported with the field it concerns.
    ctx.SetField(fname);
    const FieldInfo* f = cls.FindField(fname);
    if (!f) return ctx.Failure("unknown field");
    if (Result<void> r = f->load(c, value, ctx); !r) return ctx.Failure(r.error());
  }
  // Cleared so that a later failure is not put down to the last field loaded.
  ctx.SetField("");
  return Ok();
}

Result<void> BuildComponents(GameObject& o, const Json& list, LoadContext& ctx) {
  if (!list.is_array()) return ctx.Failure("\"components\" must be a list");
  for (const Json& cj : list) {
    if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
      return ctx.Failure("each component needs a \"type\" text");
    std::string type = cj["type"].get<std::string>();
    ctx.SetComponent(type);
    for (auto& [k, v] : cj.items()) {
      (void)v;
      // A misspelt key, or a setting written beside "type" instead of under "fields", is an error
      // rather than silently ignored.
      if (!KnownKey(k, kComponentKeys)) return ctx.Failure("unknown key '" + k + "' (settings go under \"fields\")");
    }
    const ComponentClass* cls = ComponentRegistry::Get().Find(type);
    if (!cls) return ctx.Failure("unknown component");
    // The object is still staged, so AddComponent registers the component without activating it
    // before its settings are loaded.
    Component* c = o.AddComponent(*cls);
    if (cj.contains("enabled")) {
      if (!cj["enabled"].is_boolean()) return ctx.Failure("\"enabled\" must be a bool");
      c->SetEnabled(cj["enabled"].get<bool>());
    }
    if (cj.contains("fields"))
      if (Result<void> r = LoadFields(*c, cj["fields"], ctx); !r) return r;
    // Checked once the file's objects exist: settings may name objects made later in the file.
    ctx.Defer([c] { return c->CheckSettings(); });
  }
  return Ok();
}

Result<void> ApplyOverrides(GameObject& o, const Json& overrides, LoadContext& ctx) {
  if (!overrides.is_object()) return ctx.Failure("\"overrides\" maps component types to fields");
  for (auto& [type, fields] : overrides.items()) {
    ctx.SetComponent(type);
    Component* target = nullptr;
    // Matches the exact class name and stops at the first hit, so with two components of one type
    // only the first can be overridden. Components on the template's children are out of reach.
    for (auto& c : o.components())
      if (c->Class().name == type) {
        target = c.get();
        break;
      }
    if (!target) return ctx.Failure("the template's root has no such component");
    if (Result<void> r = LoadFields(*target, fields, ctx); !r) return r;
    ctx.Defer([target] { return target->CheckSettings(); });
  }
  return Ok();
}

// Parts missing from the description are left alone, so an object cloned from a template keeps the
// template's values for them.
Result<void> ApplyTransform(GameObject& o, const Json& desc, LoadContext& ctx) {
  Transform& t = o.transform();
  if (desc.contains("position")) {
    Vec3 p;
    if (Result<void> r = LoadFloats(desc["position"], &p.x, 3, 3, "a position [x, y, z]"); !r)
      return ctx.Failure(r.error());
    t.SetLocalPosition(p);
  }
  if (desc.contains("rotation")) {
    Vec3 e;
    if (Result<void> r = LoadFloats(desc["rotation"], &e.x, 3, 3, "a rotation [x, y, z] in degrees"); !r)
      return ctx.Failure(r.error());
    t.SetLocalRotation(Quat::Euler(e));
  }
  if (desc.contains("scale")) {
    Vec3 s;
    if (Result<void> r = LoadFloats(desc["scale"], &s.x, 3, 3, "a scale [x, y, z]"); !r)
      return ctx.Failure(r.error());
    t.SetLocalScale(s);
  }
  return Ok();
}

Result<void> ApplyIdentity(GameObject& o, const Json& desc, LoadContext& ctx) {
  if (desc.contains("tag")) {
    if (!desc["tag"].is_string()) return ctx.Failure("\"tag\" must be a text");
    o.SetTag(desc["tag"].get<std::string>());
  }
  if (desc.contains("layer")) {
    const Json& l = desc["layer"];
    // -1 stands for every kind of unknown layer. The range is tested before the number is
    // converted to int, so 32 or a huge value becomes -1 and fails below, just like an unknown
    // name.
    int layer = -1;
    if (l.is_number_integer()) layer = IntegerWithin(l, 0, Layers::kCount - 1) ? l.get<int>() : -1;
    else if (l.is_string()) layer = ctx.layers().NameToLayer(l.get<std::string>());
    if (layer < 0 || layer >= Layers::kCount) return ctx.Failure("unknown layer " + l.dump());
    o.SetLayer(layer);
  }
  if (desc.contains("active")) {
    if (!desc["active"].is_boolean()) return ctx.Failure("\"active\" must be a bool");
    o.SetActive(desc["active"].get<bool>());
  }
  return Ok();
}

// Objects are built, copied and destroyed recursively; deeper trees than this are refused.
constexpr int kMaxObjectDepth = 100;

// Counts the parent and its ancestors, which is the level a new child would sit on: 0 with no
// parent, 1 under a root.
int DepthOf(const GameObject* parent) {
  int depth = 0;
  for (const Transform* t = parent ? &parent->transform() : nullptr; t; t = t->parent()) ++depth;
  return depth;
}

// Levels below `root`, counted without recursion.
int HeightOf(const GameObject& root) {
  // A lone root gives 0; a root with a child and a grandchild gives 2.
  int height = 0;
  std::vector<std::pair<const Transform*, int>> stack{{&root.transform(), 0}};
  while (!stack.empty()) {
    auto [t, d] = stack.back();
    stack.pop_back();
    height = std::max(height, d);
    for (const Transform* c : t->children()) stack.push_back({c, d + 1});
  }
  return height;
}

}  // namespace

// Builds into `made` (null until the object exists); on an error what was made stays staged
// under it for Build to discard.
Result<void> ObjectFactory::BuildInto(const Json& desc, GameObject* parent, const std::string& parentPath, LoadContext& ctx,
                       GameObject*& made) {
  made = nullptr;
  if (!desc.is_object()) return Fail(ctx.file() + ": each object is a JSON object", ctx.file(), parentPath);
  std::string name = "GameObject";
  if (desc.contains("name")) {
    if (!desc["name"].is_string())
      return Fail(ctx.file() + ": object under '" + parentPath + "': \"name\" must be a text", ctx.file(), parentPath);
    name = desc["name"].get<std::string>();
  }
  // Tested before anything is created, which also bounds the recursion. An object with 99
  // ancestors passes, one with 100 is refused. The path is cut in the message because it can be
  // very long at this depth.
  if (DepthOf(parent) >= kMaxObjectDepth)
    return Fail(ctx.file() + ": object under '" + parentPath.substr(0, 200) + "...': \"children\" nested deeper than " +
                    std::to_string(kMaxObjectDepth) + " levels",
                ctx.file(), parentPath.substr(0, 200));
  std::string path = parentPath.empty() ? name : parentPath + "/" + name;
  ctx.SetObject(path);
  for (auto& [k, v] : desc.items()) {
    (void)v;
    if (!KnownKey(k, kObjectKeys)) return ctx.Failure("unknown key '" + k + "'");
  }

  GameObject* o = nullptr;
  if (desc.contains("template")) {
    if (!desc["template"].is_string()) return ctx.Failure("\"template\" must be a template name");
    Result<ObjectTemplate*> t = ctx.Template(desc["template"].get<std::string>());
    // Names this object again for the failures below, whatever the template lookup left in the
    // context.
    ctx.SetObject(path);
    if (!t) return ctx.Failure(t.error());
    // A missing root or a set loading flag means the template was reached while it was itself
    // being built; cloning it now would copy an unfinished tree.
    if (!t.value()->root) return ctx.Failure("template contains itself");
    if (t.value()->loading) return ctx.Failure("template '" + t.value()->name + "' contains itself");
    // The sum is the level of the clone's deepest object. Under a parent at depth 60, a template
    // of height 39 gives 99 and fits, while height 40 gives 100 and is refused.
    if (DepthOf(parent) + HeightOf(*t.value()->root) >= kMaxObjectDepth)
      return ctx.Failure("template '" + t.value()->name + "' nests children deeper than " +
                         std::to_string(kMaxObjectDepth) + " levels here");
    // `made` is set along with `o`, so Build can discard the clone if a later step fails.
    o = made = ObjectFactory::Clone(*t.value()->root, parent);
    // UpdateActiveInHierarchy keeps an object inactive while isTemplate_ is set, so the clone's
    // root drops the flag.
    o->isTemplate_ = false;
    // Without a "name" the clone keeps the name of the template's root, not the default above.
    if (desc.contains("name")) o->SetName(name);
    if (desc.contains("overrides"))
      if (Result<void> r = ApplyOverrides(*o, desc["overrides"], ctx); !r) return r;
  } else {
    o = made = ctx.world().CreateStagedObject(name, parent);
  }

  if (Result<void> r = ApplyIdentity(*o, desc, ctx); !r) return r;
  if (Result<void> r = ApplyTransform(*o, desc, ctx); !r) return r;
  // On a clone, these components and the children below are added to those the template brought
  // along.
  if (desc.contains("components"))
    if (Result<void> r = BuildComponents(*o, desc["components"], ctx); !r) return r;
  if (desc.contains("children")) {
    const Json& kids = desc["children"];
    if (!kids.is_array()) {
      ctx.SetObject(path);
      return ctx.Failure("\"children\" must be a list");
    }
    // A child is parented as it is made, so a failed one goes with this object.
    GameObject* child = nullptr;
    for (const Json& k : kids)
      if (Result<void> r = BuildInto(k, o, path, ctx, child); !r) return r;
  }
  return Ok();
}

Result<GameObject*> ObjectFactory::Build(const Json& desc, GameObject* parent, const std::string& parentPath,
                                         LoadContext& ctx) {
  GameObject* made = nullptr;
  Result<void> r = BuildInto(desc, parent, parentPath, ctx, made);
  if (!r) {
    // `made` is still null when the failure came before the object was created, and then there is
    // nothing to discard.
    if (made) ctx.world().DiscardStaged({made});
    return r.failure();
  }
  return made;
}

// Copies the tree parent first, recording each original and its copy in `map` and each component
// pair in `pairs`. Fields are left for Clone to fill in, because a field may refer to an object
// that has not been copied yet.
static GameObject* CloneObjects(const GameObject& original, GameObject* parent, CloneMap& map,
                                std::vector<std::pair<const Component*, Component*>>& pairs) {
  World& w = original.world();
  GameObject* copy = w.CreateStagedObject(original.name(), parent);
  copy->SetTag(original.tag());
  copy->SetLayer(original.layer());
  copy->SetActive(original.activeSelf());
  copy->transform().SetLocalPosition(original.transform().localPosition());
  copy->transform().SetLocalRotation(original.transform().localRotation());
  copy->transform().SetLocalScale(original.transform().localScale());
  map[&original] = copy;
  for (auto& c : original.components()) {
    // Dead components get no copy and no map entry.
    if (!c->IsAlive()) continue;
    Component* cc = copy->AddComponent(c->Class());
    cc->SetEnabled(c->enabled());
    map[c.get()] = cc;
    pairs.emplace_back(c.get(), cc);
  }
  for (Transform* child : original.transform().children())
    CloneObjects(child->gameObject(), copy, map, pairs);
  return copy;
}

GameObject* ObjectFactory::Clone(const GameObject& original, GameObject* parent) {
  CloneMap map;
  std::vector<std::pair<const Component*, Component*>> pairs;
  GameObject* copy = CloneObjects(original, parent, map, pairs);
  for (auto& [src, dst] : pairs) {
    // The map is complete by now, so a reference to anything copied is redirected to its copy,
    // while one that points outside the tree keeps its target.
    for (const FieldInfo& f : src->Class().fields) f.copy(*dst, *src, map);
    // Runs once this component's own fields are copied; components later in `pairs` have not had
    // theirs copied yet.
    dst->OnCloned(*src, map);
  }
  return copy;
}

}  // namespace kerb
