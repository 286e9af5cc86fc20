// Resolving and invoking scene-wired calls.
#include "engine/ui/WiredCall.h"

#include "engine/base/Json.h"
#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"

namespace kerb {

namespace {

// Binds a call given by names to a registered operation and later runs it on the target. Calls
// made in code and calls read from a scene both pass through Bind, which checks the names and sets
// op and object. Loading takes two steps: the JSON's shape is checked at once, the target only
// when the deferred step runs. The call keeps its object but not the component, so each Invoke
// looks the component up again by class name and notices when it has gone.
Component* FindByClass(GameObject& o, const std::string& cls) {
  for (auto& c : o.components())
    if (c->IsAlive() && !c->destroying() && c->Class().name == cls) return c.get();
  return nullptr;
}

const char* ArgKindName(ArgKind k) {
  switch (k) {
    case ArgKind::None: return "nothing";
    case ArgKind::Int: return "an integer";
    case ArgKind::Float: return "a number";
    case ArgKind::Bool: return "a bool";
    case ArgKind::Text: return "a text";
    case ArgKind::Object: return "an object";
  }
  return "?";
}

// Checks component and operation on a found object.
Result<void> Bind(WiredCall& v, GameObject& o, const std::string& path) {
  const ComponentClass* cls = ComponentRegistry::Get().Find(v.component);
  if (!cls) return Fail("unknown component class '" + v.component + "'");
  if (!FindByClass(o, v.component)) return Fail("object '" + path + "' has no component '" + v.component + "'");
  v.op = cls->FindOperation(v.operation);
  if (!v.op) {
    std::string all;
    for (auto& op : cls->operations) all += (all.empty() ? "" : ", ") + op.name;
    return Fail("component '" + v.component + "' has no operation '" + v.operation + "'" +
                (all.empty() ? " (it has none)" : " (it has: " + all + ")"));
  }
  v.object = &o;
  return Ok();
}

}  // namespace

// Reads the argument's kind from the type the variant holds and demands an exact match: an int is
// refused where the operation takes a float. Without an argument the kind is not checked, which
// lets a bool operation be left open for Invoke(bool) to fill.
Result<WiredCall> WiredCall::Make(GameObject* object, const std::string& component, const std::string& operation,
                                  OperationArg argument) {
  WiredCall v;
  v.component = component;
  v.operation = operation;
  v.argument = std::move(argument);
  v.hasArgument = !std::holds_alternative<std::monostate>(v.argument);
  std::string err;
  if (Result<void> bound = object ? Bind(v, *object, object->name()) : Fail("no object"); !bound)
    err = bound.error();
  else if (v.hasArgument) {
    ArgKind given = std::holds_alternative<int>(v.argument)      ? ArgKind::Int
                    : std::holds_alternative<float>(v.argument)  ? ArgKind::Float
                    : std::holds_alternative<bool>(v.argument)   ? ArgKind::Bool
                    : std::holds_alternative<std::string>(v.argument) ? ArgKind::Text
                                                                      : ArgKind::Object;
    if (given != v.op->arg) err = std::string("operation '") + operation + "' takes " + ArgKindName(v.op->arg);
  }
  if (!err.empty()) return Fail(err, "", component + "." + operation);
  return v;
}

void WiredCall::Invoke() const {
  // A call that was never bound is skipped silently, while a target lost after binding is logged.
  if (!op) return;
  GameObject* o = object.get();
  if (!o || o->destroying()) {
    Log::Warning("Wired call {}.{}: its object is gone", component, operation);
    return;
  }
  Component* c = FindByClass(*o, component);
  if (!c) {
    Log::Warning("Wired call {}.{}: object '{}' no longer has that component", component, operation, o->name());
    return;
  }
  op->invoke(*c, argument);
}

void WiredCall::Invoke(bool value) const {
  // Only an open bool slot takes the value. A designer's argument wins over it, and operations of
  // other kinds run as with Invoke().
  if (op && !hasArgument && op->arg == ArgKind::Bool) {
    // The value goes into a copy, so the stored call keeps its slot open for the next change.
    WiredCall dynamic = *this;
    dynamic.argument = value;
    dynamic.Invoke();
    return;
  }
  Invoke();
}

void InvokeAll(const std::vector<WiredCall>& calls) {
  // Copied: a call may change the list it came from (a panel rewiring its buttons).
  std::vector<WiredCall> copy = calls;
  for (const WiredCall& c : copy) c.Invoke();
}

void InvokeAll(const std::vector<WiredCall>& calls, bool value) {
  std::vector<WiredCall> copy = calls;
  for (const WiredCall& c : copy) c.Invoke(value);
}

Result<void> FieldTraits<WiredCall>::Load(WiredCall& v, const Json& j, LoadContext& ctx) {
  if (!j.is_object())
    return Fail("expected a call {\"object\", \"component\", \"operation\", \"argument\"}, got " + JsonKind(j));
  for (auto& [k, val] : j.items()) {
    (void)val;
    // A "comment" key is accepted and ignored. Other unknown keys fail, so a misspelt "argument"
    // cannot pass for a call without one.
    if (k != "object" && k != "component" && k != "operation" && k != "argument" && k != "comment")
      return Fail("unknown call key '" + k + "'");
  }
  for (const char* key : {"object", "component", "operation"})
    if (!j.contains(key) || !j[key].is_string()) return Fail(std::string("a call needs \"") + key + "\" as a text");
  std::string path = j["object"].get<std::string>();
  v.component = j["component"].get<std::string>();
  v.operation = j["operation"].get<std::string>();
  // An explicit null counts as no argument, the same as leaving the key out.
  v.hasArgument = j.contains("argument") && !j["argument"].is_null();
  // Copied for the deferred step, which runs after this method has returned. The call itself is
  // captured by reference, so v must stay at the same address until then.
  Json arg = v.hasArgument ? j["argument"] : Json();
  // Objects later in the file may be the target: resolve once the whole file exists.
  ctx.Defer([&v, path, arg, &ctx]() -> Result<void> {
    GameObject* o = ctx.FindPath(path);
    // The load context is asked first, so its own object wins over one at the same path in the
    // world.
    if (!o) o = ctx.world().Find(path);
    if (!o) return Fail("call " + v.component + "." + v.operation + ": no object at path '" + path + "'");
    if (Result<void> r = Bind(v, *o, path); !r) return r.Prefixed("call to '" + path + "': ");
    if (Result<void> r = ConvertOperationArg(v.op->arg, v.hasArgument ? &arg : nullptr, ctx, v.argument); !r)
      return r.Prefixed("call " + v.component + "." + v.operation + ": ");
    if (v.op->arg == ArgKind::None && v.hasArgument)
      return Fail("call " + v.component + "." + v.operation + ": the operation takes no argument");
    return Ok();
  });
  return Ok();
}

// After a plain copy, references to objects that were cloned along are turned to their clones, and
// the others stay as they are. If a button and its panel are cloned together, the new button calls
// the new panel; if the button is cloned alone, it still calls the old one. An object passed as
// the argument is treated the same way.
void FieldTraits<WiredCall>::Copy(WiredCall& d, const WiredCall& s, const CloneMap& map) {
  d = s;
  auto remap = [&](const Ref<GameObject>& r) -> Ref<GameObject> {
    auto it = map.find(r.get());
    return it != map.end() ? Ref<GameObject>(static_cast<GameObject*>(it->second)) : r;
  };
  d.object = remap(s.object);
  if (auto* ref = std::get_if<Ref<GameObject>>(&s.argument)) d.argument = remap(*ref);
}

}  // namespace kerb
