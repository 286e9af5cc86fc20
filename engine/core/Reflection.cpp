// The component registry, value conversions for scene files and the loader's context.
#include "engine/core/Reflection.h"

#include <climits>
#include <cmath>

#include "engine/base/Json.h"
#include "engine/base/ProgrammerError.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Template.h"
#include "engine/core/World.h"

namespace kerb {

// Turns scene-file JSON into checked C++ values, keeps the name-to-class table of components and
// resolves object paths. The value readers report only what is wrong with a value; the place comes
// from LoadContext, which holds the current object, component and field and puts them in front of
// a message. Object references take two steps: LoadObjectPath queues a lookup while the file is
// read, and RunDeferred performs it, so the context's roots must be filled in by then. Operation
// arguments are instead resolved at once.
std::string JsonKind(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "something else";
  }
}

bool IntegerWithin(const Json& j, long long lo, long long hi) {
  // Large unsigned values are compared as unsigned: 18446744073709551615 read as a long long would
  // turn into -1 and pass a range that starts below zero.
  if (j.is_number_unsigned()) return hi >= 0 && j.get<unsigned long long>() <= static_cast<unsigned long long>(hi);
  return j.is_number_integer() && j.get<long long>() >= lo && j.get<long long>() <= hi;
}

// No conversion from other kinds: 1 or "true" is refused, and `v` then keeps its value.
Result<void> FieldTraits<bool>::Load(bool& v, const Json& j, LoadContext&) {
  if (!j.is_boolean()) return Fail("expected a bool, got " + JsonKind(j));
  v = j.get<bool>();
  return Ok();
}

Result<void> FieldTraits<std::string>::Load(std::string& v, const Json& j, LoadContext&) {
  if (!j.is_string()) return Fail("expected a text, got " + JsonKind(j));
  v = j.get<std::string>();
  return Ok();
}

namespace json_field {

Result<void> LoadInteger(const Json& j, long long lo, long long hi, long long& out) {
  if (!j.is_number()) return Fail("expected an integer, got " + JsonKind(j));
  // The test is on how the number is stored, so 3.0 is refused as well as 3.5.
  if (!j.is_number_integer()) return Fail("expected an integer, got a fraction");
  if (!IntegerWithin(j, lo, hi))
    return Fail("the integer " + j.dump() + " is out of range (" + std::to_string(lo) + " to " + std::to_string(hi) + ")");
  // The cast cannot overflow, because the value is already known to be no larger than `hi`, itself
  // a long long.
  out = j.is_number_unsigned() ? static_cast<long long>(j.get<unsigned long long>()) : j.get<long long>();
  return Ok();
}

Result<void> LoadReal(const Json& j, bool asFloat, double& out) {
  if (!j.is_number()) return Fail("expected a number, got " + JsonKind(j));
  const double d = j.get<double>();
  // A number can be finite as a double and still not fit a float: 1e39 becomes infinity once
  // narrowed, as floats end near 3.4e38.
  const bool finite = asFloat ? std::isfinite(static_cast<float>(d)) : std::isfinite(d);
  if (!finite) return Fail("the number " + j.dump() + " is too large");
  out = asFloat ? static_cast<double>(static_cast<float>(d)) : d;
  return Ok();
}

Result<void> LoadEnum(const Json& j, const EnumTable& names, bool flags, int& out) {
  if (j.is_number_integer()) {
    const bool wide = !IntegerWithin(j, INT32_MIN, INT32_MAX);
    // A number too wide for an int is not converted, since cutting it could hit a valid value. The
    // -1 only fills the place; `wide` blocks both ways of accepting it below.
    const int x = wide ? -1 : j.get<int>();
    bool named = false;
    int allFlags = 0;
    for (auto& [n, val] : names) {
      named = named || (!wide && val == x);
      allFlags |= val;
    }
    // With flags 1, 2 and 4, `allFlags` is 7: 5 passes because it has no bit outside 7, while 8
    // fails. 0 passes for flags even when no name has it; a negative value passes only if it is
    // named.
    if (!named && !(flags && !wide && x >= 0 && (x & ~allFlags) == 0)) {
      std::string all;
      for (auto& [n, val] : names) all += (all.empty() ? "" : ", ") + n + " = " + std::to_string(val);
      return Fail("the value " + j.dump() + " is not one of: " + all);
    }
    out = x;
    return Ok();
  }
  if (j.is_string()) {
    auto s = j.get<std::string>();
    // A text must equal one name exactly, so a combination of flags without a name of its own has
    // to be written as a number.
    for (auto& [n, val] : names)
      if (n == s) {
        out = val;
        return Ok();
      }
    std::string all;
    for (auto& [n, val] : names) all += (all.empty() ? "" : ", ") + n;
    return Fail("unknown value '" + s + "' (one of: " + all + ")");
  }
  return Fail("expected an enumeration name or value, got " + JsonKind(j));
}

bool Elements(const Json& j, std::vector<const Json*>& out) {
  if (!j.is_array()) return false;
  out.clear();
  out.reserve(j.size());
  // The pointers lead into `j`, so they hold only while `j` lives unchanged.
  for (const Json& e : j) out.push_back(&e);
  return true;
}

}  // namespace json_field

Result<void> LoadFloats(const Json& j, float* out, int n, int minN, const char* what) {
  if (!j.is_array() || static_cast<int>(j.size()) < minN || static_cast<int>(j.size()) > n)
    return Fail(std::string("expected ") + what + ", got " + JsonKind(j));
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) return Fail(std::string("expected ") + what + ", element " + std::to_string(i) + " is " + JsonKind(j[i]));
    // Elements are written as they are read, so a failure at element 2 leaves 0 and 1 already
    // changed. A caller that must keep its old value reads into a local first, as LoadColor does.
    // Entries past the array's end are not touched.
    out[i] = static_cast<float>(j[i].get<double>());
    if (!std::isfinite(out[i]))
      return Fail(std::string("expected ") + what + ", element " + std::to_string(i) + " (" + j[i].dump() + ") is too large");
  }
  return Ok();
}

Result<void> LoadColor(Color& c, const Json& j) {
  if (j.is_string()) {
    std::string s = j.get<std::string>();
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#') {
      auto hex = [&](size_t i, float& v) {
        char* end = nullptr;
        std::string part = s.substr(i, 2);
        long x = std::strtol(part.c_str(), &end, 16);
        // `end` must reach the end of the pair, which rejects "0g" as well as "g0". A pair such as
        // "80" gives 128 / 255, about 0.502.
        if (!end || *end) return false;
        v = static_cast<float>(x) / 255.0f;
        return true;
      };
      Color out;
      // With seven characters the alpha pair is not read, and `out.a` keeps the default of Color.
      bool ok = hex(1, out.r) && hex(3, out.g) && hex(5, out.b) && (s.size() == 7 || hex(7, out.a));
      if (ok) {
        c = out;
        return Ok();
      }
    }
    return Fail("expected a colour \"#RRGGBB\", \"#RRGGBBAA\" or [r, g, b(, a)], got '" + s + "'");
  }
  Color out;
  // Relies on r, g, b and a lying one after another as floats. With three elements, alpha keeps
  // its default.
  Result<void> r = LoadFloats(j, &out.r, 4, 3, "a colour [r, g, b(, a)] or \"#RRGGBB\"");
  if (r) c = out;
  return r;
}

// The result points into `fields`, so adding a field later can invalidate it.
const FieldInfo* ComponentClass::FindField(const std::string& n) const {
  for (auto& f : fields)
    if (f.name == n) return &f;
  return nullptr;
}

const OperationInfo* ComponentClass::FindOperation(const std::string& n) const {
  for (auto& o : operations)
    if (o.name == n) return &o;
  return nullptr;
}

ComponentRegistry& ComponentRegistry::Get() {
  // Built on the first call, so the registrars that run during static initialisation can add
  // classes whatever order the source files are initialised in.
  static ComponentRegistry registry;
  return registry;
}

void ComponentRegistry::Add(ComponentClass* c) {
  // Scene files name components, so a second class under one name would silently take over
  // every object of the first; the first one stays.
  auto [it, added] = byName_.emplace(c->name, c);
  // Adding the same class object again is accepted; only a different one under the name is an
  // error.
  KERB_EXPECT(added || it->second == c, "two component classes are registered as '{}'", c->name);
}

const ComponentClass* ComponentRegistry::Find(const std::string& name) const {
  auto it = byName_.find(name);
  return it == byName_.end() ? nullptr : it->second;
}

std::vector<const ComponentClass*> ComponentRegistry::All() const {
  std::vector<const ComponentClass*> out;
  // The map is ordered, so the classes come out sorted by name.
  for (auto& [n, c] : byName_) out.push_back(c);
  return out;
}

Result<void> ConvertOperationArg(ArgKind kind, const Json* j, LoadContext& ctx, OperationArg& out) {
  if (kind == ArgKind::None) {
    out = std::monostate{};
    return Ok();
  }
  if (!j || j->is_null()) {
    // A missing argument is the type's zero, like an unset designer argument.
    switch (kind) {
      // The literal's type picks the variant's alternative. It must match the kind, because
      // ArgValue looks for exactly that alternative and falls back to zero or empty otherwise.
      case ArgKind::Int: out = 0; break;
      case ArgKind::Float: out = 0.0f; break;
      case ArgKind::Bool: out = false; break;
      case ArgKind::Text: out = std::string(); break;
      case ArgKind::Object: out = Ref<GameObject>(); break;
      default: break;
    }
    return Ok();
  }
  switch (kind) {
    case ArgKind::Int:
      if (!j->is_number_integer()) return Fail("the argument must be an integer, got " + JsonKind(*j));
      if (!IntegerWithin(*j, INT32_MIN, INT32_MAX))
        return Fail("the argument " + j->dump() + " is out of range for an integer");
      out = j->get<int>();
      return Ok();
    case ArgKind::Float:
      // Integers are accepted too, so 2 is read as 2.0f.
      if (!j->is_number()) return Fail("the argument must be a number, got " + JsonKind(*j));
      if (!std::isfinite(static_cast<float>(j->get<double>()))) return Fail("the argument " + j->dump() + " is too large");
      out = static_cast<float>(j->get<double>());
      return Ok();
    case ArgKind::Bool:
      if (!j->is_boolean()) return Fail("the argument must be a bool, got " + JsonKind(*j));
      out = j->get<bool>();
      return Ok();
    case ArgKind::Text:
      if (!j->is_string()) return Fail("the argument must be a text, got " + JsonKind(*j));
      out = j->get<std::string>();
      return Ok();
    case ArgKind::Object: {
      if (!j->is_string()) return Fail("the argument must be an object path, got " + JsonKind(*j));
      std::string path = j->get<std::string>();
      // The file being loaded is searched before the world, so its own object wins when both have
      // the path. The lookup is immediate: the target must already exist.
      GameObject* o = ctx.FindPath(path);
      if (!o) o = ctx.world().Find(path);
      if (!o) return Fail("no object at path '" + path + "'");
      out = Ref<GameObject>(o);
      return Ok();
    }
    default: return Ok();
  }
}

Result<void> LoadObjectPath(const Json& j, LoadContext& ctx, std::function<Result<void>(GameObject*)> assign) {
  // Null never calls `assign`, so the member keeps what it had.
  if (j.is_null()) return Ok();
  if (!j.is_string()) return Fail("expected an object path, got " + JsonKind(j));
  std::string path = j.get<std::string>();
  // The path and `assign` are owned by the closure, while `ctx` is held by reference; the closure
  // is stored in that same context. The later search covers the file's roots only, not the world.
  ctx.Defer([path, &ctx, assign = std::move(assign)]() -> Result<void> {
    GameObject* o = ctx.FindPath(path);
    if (!o) return Fail("no object at path '" + path + "'");
    return assign(o);
  });
  return Ok();
}

// ----- LoadContext -----

const Layers& LoadContext::layers() const { return layers_ ? *layers_ : world_.layers(); }

std::string LoadContext::Where() const {
  std::string s = file_;
  if (!objectPath_.empty()) s += ": object '" + objectPath_ + "'";
  if (!component_.empty()) s += ", component '" + component_ + "'";
  if (!field_.empty()) s += ", field '" + field_ + "'";
  return s + ": ";
}

// For object "A/B", component "C" and field "f" this gives "A/B/C.f"; empty parts drop out with
// their separators.
std::string LoadContext::FieldPath() const {
  std::string s = objectPath_;
  if (!component_.empty()) s += (s.empty() ? "" : "/") + component_;
  if (!field_.empty()) s += (s.empty() ? "" : ".") + field_;
  return s;
}

Error LoadContext::Failure(const std::string& message) const { return Fail(Where() + message, file_, FieldPath()); }

GameObject* LoadContext::FindPath(const std::string& path) const {
  size_t slash = path.find('/');
  std::string head = path.substr(0, slash);
  // For "A/B/C" the root must be named "A" and "B/C" is looked up below it. Roots may share a
  // name: if the rest is not found under one, the search goes on to the next.
  for (GameObject* r : roots_) {
    if (r->name() != head) continue;
    if (slash == std::string::npos) return r;
    if (Transform* t = r->transform().Find(path.substr(slash + 1))) return &t->gameObject();
  }
  return nullptr;
}

void LoadContext::Defer(std::function<Result<void>()> fn) {
  // The place is recorded now, because the context will have moved on to other objects when the
  // work runs.
  deferred_.push_back({Where(), FieldPath(), std::move(fn)});
}

Result<void> LoadContext::RunDeferred() {
  // Queued work must not call Defer itself, since growing the list could move it during this loop.
  // On a failure the list is not cleared.
  for (auto& d : deferred_) {
    if (Result<void> r = d.fn(); !r) return Fail(d.where + r.error(), file_, d.field);
  }
  deferred_.clear();
  return Ok();
}

Result<ObjectTemplate*> LoadContext::Template(const std::string& name) {
  // Passes `layers_` as it is, so null when no layers were set, rather than the world's through
  // layers().
  Result<ObjectTemplate*> t = world_.templates().Get(name, layers_);
  if (!t) return t.Prefixed("template '" + name + "': ");
  return t;
}

}  // namespace kerb
