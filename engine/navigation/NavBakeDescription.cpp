// Reads the JSON description of navigation geometry the bake tool takes.
#include "engine/navigation/NavBakeDescription.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

namespace kerb {

namespace {

using nlohmann::json;

// Turns the JSON text of a bake description into settings and geometry. Parse hands the text to
// ParseInto, which checks the top-level keys, reads the settings and sends each listed shape
// through ReadShape into the geometry; LoadFile puts the file reading in front. The readers stop
// at the first fault and name the field by a path built up on the way, such as
// walkable[2].box.size[1]. Parse fills a local description, so a caller never receives a half-read
// one.
Result<void> ReadNumbers(const json& node, const std::string& where, int count, float* out) {
  if (!node.is_array() || static_cast<int>(node.size()) != count) {
    return Fail(fmt::format("{}: expected an array of {} numbers", where, count));
  }
  for (int i = 0; i < count; ++i) {
    if (!node[i].is_number() || !std::isfinite(node[i].get<double>())) {
      return Fail(fmt::format("{}[{}]: expected a finite number", where, i));
    }
    out[i] = node[i].get<float>();
  }
  return Ok();
}

// Makes a misspelt key an error instead of a setting that is silently ignored. The callers have
// already made sure that node is an object.
Result<void> CheckKeys(const json& node, const std::string& where, std::initializer_list<const char*> known) {
  for (const auto& [key, value] : node.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) {
      return Fail(fmt::format("{}: unknown field '{}'", where, key));
    }
  }
  return Ok();
}

Result<void> ReadShape(const json& item, const std::string& where, bool walkable, NavGeometry& geometry) {
  if (!item.is_object() || item.size() != 1 || !(item.contains("box") || item.contains("quad"))) {
    return Fail(fmt::format("{}: expected an object with one field, \"box\" or \"quad\"", where));
  }
  const bool isBox = item.contains("box");
  const std::string shapeWhere = where + (isBox ? ".box" : ".quad");
  // The size check above leaves exactly one member, so the first one is the shape whichever name
  // it has.
  const json& shape = item.begin().value();
  if (!shape.is_object()) {
    return Fail(fmt::format("{}: expected an object", shapeWhere));
  }
  if (Result<void> r = CheckKeys(shape, shapeWhere, {"center", "size", "rotation"}); !r) return r;
  if (!shape.contains("center") || !shape.contains("size")) {
    return Fail(fmt::format("{}: needs \"center\" and \"size\"", shapeWhere));
  }
  float center[3], size[3], rotation[3] = {0, 0, 0};
  // A quad has no thickness: size [4, 6] means 4 along x and 6 along z.
  const int sizeCount = isBox ? 3 : 2;
  if (Result<void> r = ReadNumbers(shape["center"], shapeWhere + ".center", 3, center); !r) return r;
  if (Result<void> r = ReadNumbers(shape["size"], shapeWhere + ".size", sizeCount, size); !r) return r;
  for (int i = 0; i < sizeCount; ++i) {
    if (!(size[i] > 0)) {
      return Fail(fmt::format("{}.size[{}]: must be positive", shapeWhere, i));
    }
  }
  // Without this key the zeros set above stand, which means no rotation.
  if (shape.contains("rotation")) {
    if (Result<void> r = ReadNumbers(shape["rotation"], shapeWhere + ".rotation", 3, rotation); !r) return r;
  }
  const Vec3 c{center[0], center[1], center[2]};
  const Quat q = Quat::Euler(rotation[0], rotation[1], rotation[2]);
  if (isBox) {
    geometry.AddBox(c, {size[0], size[1], size[2]}, walkable, q);
  } else {
    geometry.AddQuad(c, {size[0], size[1]}, walkable, q);
  }
  return Ok();
}

Result<void> ReadSettings(const json& node, NavMeshSettings& settings) {
  if (!node.is_object()) {
    return Fail("settings: expected an object");
  }
  for (const auto& [keyName, keyValue] : node.items()) {
    // Plain references: clang 14 (the fuzz build) cannot capture structured bindings.
    const auto& key = keyName;
    const auto& value = keyValue;
    const std::string where = "settings." + key;
    if (key == "partition") {
      // Handled before the visitor, which reads only numbers; on success the parser writes the
      // setting itself.
      if (!value.is_string() || !ParseNavPartition(value.get<std::string>(), settings.partition)) {
        return Fail(where + ": expected \"watershed\", \"monotone\" or \"layers\"");
      }
      continue;
    }
    bool known = false;
    std::string error;
    // The visitor calls the lambda field by field and a return inside it leaves only the lambda,
    // so the outcome travels out through known and error.
    NavMeshSettings::VisitFields(settings, [&](const char* name, auto& field) {
      if (known || key != name) return;
      known = true;
      using T = std::remove_reference_t<decltype(field)>;
      // The field's own type picks the check. An int setting refuses 2.5 and also 2.0, which the
      // JSON library keeps as a floating-point number.
      if constexpr (std::is_same_v<T, int>) {
        if (!value.is_number_integer()) {
          error = where + ": expected a whole number";
          return;
        }
        field = value.get<int>();
      } else {
        if (!value.is_number() || !std::isfinite(value.get<double>())) {
          error = where + ": expected a finite number";
          return;
        }
        field = value.get<float>();
      }
    });
    if (!known) error = fmt::format("settings: unknown field '{}'", key);
    if (!error.empty()) return Fail(error);
  }
  // Run after the last key, so the check sees the final combination whatever order the keys came
  // in.
  if (Result<void> valid = settings.Validate(); !valid) {
    return Fail("settings: " + valid.error());
  }
  return Ok();
}

}  // namespace

namespace {

Result<void> ParseInto(const std::string& text, NavBakeDescription& out) {
  json doc;
  // The library reports bad syntax by throwing; it is turned into a Result here so callers have
  // one way to handle failure.
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return Fail(fmt::format("not valid JSON: {}", e.what()));
  }
  if (!doc.is_object()) {
    return Fail("expected a JSON object at the top");
  }
  if (Result<void> r = CheckKeys(doc, "description", {"settings", "walkable", "obstacles"}); !r) return r;
  if (doc.contains("settings")) {
    if (Result<void> r = ReadSettings(doc["settings"], out.settings); !r) return r;
  }
  if (!doc.contains("walkable")) {
    return Fail("walkable: missing (the surfaces to walk on)");
  }
  for (const char* list : {"walkable", "obstacles"}) {
    // Indexing a non-const json object with a missing key would insert a null, which would then
    // fail the array check, so an absent list is skipped first.
    if (!doc.contains(list)) continue;
    const json& items = doc[list];
    if (!items.is_array()) {
      return Fail(fmt::format("{}: expected an array", list));
    }
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string where = fmt::format("{}[{}]", list, i);
      if (Result<void> r = ReadShape(items[i], where, std::string(list) == "walkable", out.geometry); !r) return r;
    }
  }
  // An empty obstacles list is fine, but without a walkable surface there is nothing to bake.
  if (doc["walkable"].empty()) {
    return Fail("walkable: no surfaces to walk on");
  }
  return Ok();
}

}  // namespace

Result<NavBakeDescription> NavBakeDescription::Parse(const std::string& text) {
  NavBakeDescription out;
  // The failure is passed on by itself because the two Result types differ.
  if (Result<void> r = ParseInto(text, out); !r) return r.failure();
  return out;
}

Result<NavBakeDescription> NavBakeDescription::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("{}: cannot open", path), path);
  std::ostringstream text;
  // An empty file gives empty text, which Parse then reports as invalid JSON.
  text << in.rdbuf();
  Result<NavBakeDescription> r = Parse(text.str());
  if (!r) return Fail(fmt::format("{}: {}", path, r.error()), path);
  return r;
}

}  // namespace kerb
