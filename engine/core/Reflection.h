// Component classes and their designer settings: each class registers its name, its fields
// (loaded by name from scene files and copied when a template is instanced) and the public
// operations that buttons and input scripts may call.
#pragma once

#include "engine/base/JsonFwd.h"

#include <array>
#include <climits>
#include <cmath>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Ref.h"
#include "engine/base/Result.h"

namespace kerb {


class Component;
class GameObject;
class World;
class ObjectTemplate;
class Layers;

// Original -> copy, for remapping references inside a copied object tree.
using CloneMap = std::unordered_map<const Tracked*, Tracked*>;

// What the scene loader knows while it reads one file: where it is (for messages) and how to
// resolve references once every object of the file exists.
class LoadContext {
 public:
  LoadContext(World& world, std::string file) : world_(world), file_(std::move(file)) {}

  World& world() const { return world_; }
  const std::string& file() const { return file_; }
  // The layer names the file's objects are read with: a scene's own (not yet the world's while
  // it loads), else the world's.
  const Layers& layers() const;
  void SetLayers(const Layers* layers) { layers_ = layers; }

  // "file: object 'A/B', component 'C', field 'f': " for messages.
  std::string Where() const;
  // `message` as a failure at the current place (text, file and field path filled in).
  Error Failure(const std::string& message) const;
  void SetObject(std::string path) { objectPath_ = std::move(path); component_.clear(); field_.clear(); }
  void SetComponent(std::string name) { component_ = std::move(name); field_.clear(); }
  void SetField(std::string name) { field_ = std::move(name); }

  // The roots of the file being loaded; object paths start at one of their names.
  std::vector<GameObject*>& roots() { return roots_; }
  GameObject* FindPath(const std::string& path) const;

  // Work to run once all objects exist (references).
  void Defer(std::function<Result<void>()> fn);
  // Runs the deferred work; fails with the first error (and its location).
  Result<void> RunDeferred();

  // A template by name (loaded on first use, with this file's layer names).
  Result<ObjectTemplate*> Template(const std::string& name);

 private:
  struct Deferred {
    std::string where;
    std::string field;
    std::function<Result<void>()> fn;
  };
  std::string FieldPath() const;
  World& world_;
  const Layers* layers_ = nullptr;
  std::string file_;
  std::string objectPath_, component_, field_;
  std::vector<GameObject*> roots_;
  std::vector<Deferred> deferred_;
};

// ----- Enumerations: a name table per enum type, found by argument-dependent lookup -----
// Declare next to an enum:  KERB_ENUM_NAMES(VehicleType, {"Car", 0}, {"Bus", 1}, {"Truck", 2})
using EnumTable = std::vector<std::pair<std::string, int>>;
#define KERB_ENUM_NAMES(Enum, ...)                                   \
  inline const ::kerb::EnumTable& DescribeEnum(Enum*) {              \
    static const ::kerb::EnumTable table{__VA_ARGS__};               \
    return table;                                                     \
  }

// An enumeration whose named values combine as bit flags: any OR of them is a valid value.
// Declare next to the enum:  KERB_ENUM_FLAGS(RigidbodyConstraints)
#define KERB_ENUM_FLAGS(Enum) \
  inline constexpr bool EnumIsFlags(Enum*) { return true; }
inline constexpr bool EnumIsFlags(const void*) { return false; }

template <class E>
const EnumTable& EnumNames() {
  return DescribeEnum(static_cast<E*>(nullptr));
}
template <class E>
std::string EnumName(E value) {
  for (auto& [n, v] : EnumNames<E>())
    if (v == static_cast<int>(value)) return n;
  return std::to_string(static_cast<int>(value));
}

// ----- Field value kinds -----
// FieldTraits<T> says how a value of T is read from JSON and copied into a template copy.
// Modules add specialisations for their own asset types.
template <class T, class Enable = void>
struct FieldTraits;  // no default: an unsupported field type fails to compile

std::string JsonKind(const Json& j);

// True for a JSON integer from `lo` to `hi` (a wider one must not be cut to fit).
bool IntegerWithin(const Json& j, long long lo, long long hi);

// What the field templates below need of a JSON value, out of line, so that a header declaring
// fields does not pull the JSON parser into every unit. On a failure `out` is left as it was.
namespace json_field {
// An integer from `lo` to `hi`.
Result<void> LoadInteger(const Json& j, long long lo, long long hi, long long& out);
// A finite number (finite as a float when `asFloat`).
Result<void> LoadReal(const Json& j, bool asFloat, double& out);
// An enumeration value by name or number (any OR of the values when `flags`).
Result<void> LoadEnum(const Json& j, const EnumTable& names, bool flags, int& out);
// The elements of an array; false if `j` is not one.
bool Elements(const Json& j, std::vector<const Json*>& out);
}  // namespace json_field

template <>
struct FieldTraits<bool> {
  static const char* Name() { return "bool"; }
  static Result<void> Load(bool& v, const Json& j, LoadContext&);
  static void Copy(bool& d, const bool& s, const CloneMap&) { d = s; }
};

template <class T>
struct FieldTraits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static const char* Name() { return std::is_integral_v<T> ? "integer" : "number"; }
  static Result<void> Load(T& v, const Json& j, LoadContext&) {
    if constexpr (std::is_integral_v<T>) {
      // Past the field's type a value would wrap round silently.
      constexpr long long lo = static_cast<long long>(std::numeric_limits<T>::min());
      constexpr long long hi = std::numeric_limits<T>::max() > static_cast<unsigned long long>(LLONG_MAX)
                                   ? LLONG_MAX
                                   : static_cast<long long>(std::numeric_limits<T>::max());
      long long x = 0;
      Result<void> r = json_field::LoadInteger(j, lo, hi, x);
      if (r) v = static_cast<T>(x);
      return r;
    } else {
      double x = 0;
      Result<void> r = json_field::LoadReal(j, std::is_same_v<T, float>, x);
      if (r) v = static_cast<T>(x);
      return r;
    }
  }
  static void Copy(T& d, const T& s, const CloneMap&) { d = s; }
};

template <>
struct FieldTraits<std::string> {
  static const char* Name() { return "text"; }
  static Result<void> Load(std::string& v, const Json& j, LoadContext&);
  static void Copy(std::string& d, const std::string& s, const CloneMap&) { d = s; }
};

// From `minN` to `n` finite numbers into `out`; `what` names the form in messages.
Result<void> LoadFloats(const Json& j, float* out, int n, int minN, const char* what);

template <>
struct FieldTraits<Vec2> {
  static const char* Name() { return "vector2"; }
  static Result<void> Load(Vec2& v, const Json& j, LoadContext&) {
    return LoadFloats(j, &v.x, 2, 2, "[x, y]");
  }
  static void Copy(Vec2& d, const Vec2& s, const CloneMap&) { d = s; }
};

template <>
struct FieldTraits<Vec3> {
  static const char* Name() { return "vector3"; }
  static Result<void> Load(Vec3& v, const Json& j, LoadContext&) {
    return LoadFloats(j, &v.x, 3, 3, "[x, y, z]");
  }
  static void Copy(Vec3& d, const Vec3& s, const CloneMap&) { d = s; }
};

// Rotations are written as Euler angles in degrees.
template <>
struct FieldTraits<Quat> {
  static const char* Name() { return "rotation"; }
  static Result<void> Load(Quat& v, const Json& j, LoadContext&) {
    Vec3 e;
    Result<void> r = LoadFloats(j, &e.x, 3, 3, "[x, y, z] in degrees");
    if (r) v = Quat::Euler(e);
    return r;
  }
  static void Copy(Quat& d, const Quat& s, const CloneMap&) { d = s; }
};

Result<void> LoadColor(Color& c, const Json& j);

template <>
struct FieldTraits<Color> {
  static const char* Name() { return "colour"; }
  static Result<void> Load(Color& v, const Json& j, LoadContext&) { return LoadColor(v, j); }
  static void Copy(Color& d, const Color& s, const CloneMap&) { d = s; }
};

template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const char* Name() { return "enumeration"; }
  static Result<void> Load(E& v, const Json& j, LoadContext&) {
    int x = 0;
    Result<void> r = json_field::LoadEnum(j, EnumNames<E>(), EnumIsFlags(static_cast<E*>(nullptr)), x);
    if (r) v = static_cast<E>(x);
    return r;
  }
  static void Copy(E& d, const E& s, const CloneMap&) { d = s; }
};

template <class T>
struct FieldTraits<std::vector<T>> {
  static const char* Name() { return "array"; }
  static Result<void> Load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
    std::vector<const Json*> elements;
    if (!json_field::Elements(j, elements)) return Fail("expected an array, got " + JsonKind(j));
    v.clear();
    v.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
      if (Result<void> r = FieldTraits<T>::Load(v[i], *elements[i], ctx); !r)
        return r.Prefixed("element " + std::to_string(i) + ": ");
    }
    return Ok();
  }
  static void Copy(std::vector<T>& d, const std::vector<T>& s, const CloneMap& map) {
    d.resize(s.size());
    for (size_t i = 0; i < s.size(); ++i) FieldTraits<T>::Copy(d[i], s[i], map);
  }
};

template <class T, size_t N>
struct FieldTraits<std::array<T, N>> {
  static const char* Name() { return "array"; }
  static Result<void> Load(std::array<T, N>& v, const Json& j, LoadContext& ctx) {
    std::vector<const Json*> elements;
    if (!json_field::Elements(j, elements) || elements.size() != N)
      return Fail("expected an array of " + std::to_string(N) + ", got " + JsonKind(j));
    for (size_t i = 0; i < N; ++i) {
      if (Result<void> r = FieldTraits<T>::Load(v[i], *elements[i], ctx); !r)
        return r.Prefixed("element " + std::to_string(i) + ": ");
    }
    return Ok();
  }
  static void Copy(std::array<T, N>& d, const std::array<T, N>& s, const CloneMap& map) {
    for (size_t i = 0; i < N; ++i) FieldTraits<T>::Copy(d[i], s[i], map);
  }
};

// ----- Operations: what a wired button or an input script can call -----
using OperationArg = std::variant<std::monostate, int, float, bool, std::string, Ref<GameObject>>;

enum class ArgKind { None, Int, Float, Bool, Text, Object };

struct OperationInfo {
  std::string name;
  ArgKind arg = ArgKind::None;
  std::function<void(Component&, const OperationArg&)> invoke;
};

struct FieldInfo {
  std::string name;
  std::string typeName;
  std::function<Result<void>(Component&, const Json&, LoadContext&)> load;
  std::function<void(Component&, const Component&, const CloneMap&)> copy;
};

class ComponentClass {
 public:
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  // The per-frame hooks this class leaves empty (one bit per Component::Hook), learnt when an
  // instance of exactly this class first runs the empty base hook: every instance then leaves
  // the world's hook passes, those on inactive objects too.
  mutable std::atomic<unsigned char> skippedHooks{0};

  const FieldInfo* FindField(const std::string& n) const;
  const OperationInfo* FindOperation(const std::string& n) const;
};

class ComponentRegistry {
 public:
  static ComponentRegistry& Get();
  // A second class under a name already taken is a programmer error (see ProgrammerError.h);
  // the first registration stays.
  void Add(ComponentClass* c);
  const ComponentClass* Find(const std::string& name) const;
  std::vector<const ComponentClass*> All() const;

 private:
  std::map<std::string, ComponentClass*> byName_;
};

// Converts a JSON designer argument to what the operation takes.
Result<void> ConvertOperationArg(ArgKind kind, const Json* j, LoadContext& ctx, OperationArg& out);

namespace detail {
template <class A>
constexpr ArgKind ArgKindOf() {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, bool>) return ArgKind::Bool;
  else if constexpr (std::is_enum_v<D> || std::is_integral_v<D>) return ArgKind::Int;
  else if constexpr (std::is_floating_point_v<D>) return ArgKind::Float;
  else if constexpr (std::is_same_v<D, std::string>) return ArgKind::Text;
  else if constexpr (std::is_same_v<D, GameObject*>) return ArgKind::Object;
  else static_assert(sizeof(D) == 0, "unsupported operation argument type");
}
template <class A>
std::decay_t<A> ArgValue(const OperationArg& a) {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, bool>) {
    return std::holds_alternative<bool>(a) ? std::get<bool>(a) : false;
  } else if constexpr (std::is_enum_v<D> || std::is_integral_v<D>) {
    return static_cast<D>(std::holds_alternative<int>(a) ? std::get<int>(a) : 0);
  } else if constexpr (std::is_floating_point_v<D>) {
    return std::holds_alternative<float>(a) ? std::get<float>(a) : 0.0f;
  } else if constexpr (std::is_same_v<D, std::string>) {
    return std::holds_alternative<std::string>(a) ? std::get<std::string>(a) : std::string();
  } else {
    return std::holds_alternative<Ref<GameObject>>(a) ? std::get<Ref<GameObject>>(a).get() : nullptr;
  }
}
}  // namespace detail

template <class C>
class ClassBuilder {
 public:
  explicit ClassBuilder(ComponentClass& c) : class_(c) {}

  template <class F, class B>
  ClassBuilder& Field(const char* name, F B::*member) {
    static_assert(std::is_base_of_v<B, C>);
    FieldInfo f;
    f.name = name;
    f.typeName = FieldTraits<F>::Name();
    f.load = [member](Component& c, const Json& j, LoadContext& ctx) {
      return FieldTraits<F>::Load(static_cast<C&>(c).*member, j, ctx);
    };
    f.copy = [member](Component& d, const Component& s, const CloneMap& map) {
      FieldTraits<F>::Copy(static_cast<C&>(d).*member, static_cast<const C&>(s).*member, map);
    };
    class_.fields.push_back(std::move(f));
    return *this;
  }

  template <class B>
  ClassBuilder& Operation(const char* name, void (B::*fn)()) {
    static_assert(std::is_base_of_v<B, C>);
    class_.operations.push_back(
        {name, ArgKind::None, [fn](Component& c, const OperationArg&) { (static_cast<C&>(c).*fn)(); }});
    return *this;
  }

  template <class B, class A>
  ClassBuilder& Operation(const char* name, void (B::*fn)(A)) {
    static_assert(std::is_base_of_v<B, C>);
    class_.operations.push_back({name, detail::ArgKindOf<A>(), [fn](Component& c, const OperationArg& a) {
                                   (static_cast<C&>(c).*fn)(detail::ArgValue<A>(a));
                                 }});
    return *this;
  }

 private:
  ComponentClass& class_;
};

template <class C>
ComponentClass& RegisterComponentClass(const char* name) {
  auto* c = new ComponentClass();  // lives for the whole process, like the registry
  c->name = name;
  c->type = typeid(C);
  c->create = [] { return std::unique_ptr<Component>(new C()); };
  ClassBuilder<C> builder(*c);
  if constexpr (requires { C::Reflect(builder); }) C::Reflect(builder);
  ComponentRegistry::Get().Add(c);
  return *c;
}

// In the class body:   KERB_COMPONENT(ParkingManager)
// In one source file:  KERB_REGISTER_COMPONENT(ParkingManager)
// Settings and operations come from an optional `static void Reflect(ClassBuilder<T>&)`.
#define KERB_COMPONENT(Cls)                                                        \
 public:                                                                           \
  static const ::kerb::ComponentClass& StaticClass();                              \
  const ::kerb::ComponentClass& Class() const override { return StaticClass(); }  \
                                                                                   \
 private:

#define KERB_REGISTER_COMPONENT(Cls)                                                   \
  const ::kerb::ComponentClass& Cls::StaticClass() {                                   \
    static const ::kerb::ComponentClass& c = ::kerb::RegisterComponentClass<Cls>(#Cls); \
    return c;                                                                          \
  }                                                                                    \
  [[maybe_unused]] static const ::kerb::ComponentClass& kerbRegistrar_##Cls = Cls::StaticClass();

}  // namespace kerb
