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

bool ReadNumbers(const json& node, const std::string& where, int count, float* out,
                 std::string& error) {
  if (!node.is_array() || static_cast<int>(node.size()) != count) {
    error = fmt::format("{}: expected an array of {} numbers", where, count);
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (!node[i].is_number() || !std::isfinite(node[i].get<double>())) {
      error = fmt::format("{}[{}]: expected a finite number", where, i);
      return false;
    }
    out[i] = node[i].get<float>();
  }
  return true;
}

bool CheckKeys(const json& node, const std::string& where, std::initializer_list<const char*> known,
               std::string& error) {
  for (const auto& [key, value] : node.items()) {
    bool found = false;
    for (const char* k : known) found = found || key == k;
    if (!found) {
      error = fmt::format("{}: unknown field '{}'", where, key);
      return false;
    }
  }
  return true;
}

bool ReadShape(const json& item, const std::string& where, bool walkable, NavGeometry& geometry,
               std::string& error) {
  if (!item.is_object() || item.size() != 1 || !(item.contains("box") || item.contains("quad"))) {
    error = fmt::format("{}: expected an object with one field, \"box\" or \"quad\"", where);
    return false;
  }
  const bool isBox = item.contains("box");
  const std::string shapeWhere = where + (isBox ? ".box" : ".quad");
  const json& shape = item.begin().value();
  if (!shape.is_object()) {
    error = fmt::format("{}: expected an object", shapeWhere);
    return false;
  }
  if (!CheckKeys(shape, shapeWhere, {"center", "size", "rotation"}, error)) return false;
  if (!shape.contains("center") || !shape.contains("size")) {
    error = fmt::format("{}: needs \"center\" and \"size\"", shapeWhere);
    return false;
  }
  float center[3], size[3], rotation[3] = {0, 0, 0};
  const int sizeCount = isBox ? 3 : 2;
  if (!ReadNumbers(shape["center"], shapeWhere + ".center", 3, center, error) ||
      !ReadNumbers(shape["size"], shapeWhere + ".size", sizeCount, size, error)) {
    return false;
  }
  for (int i = 0; i < sizeCount; ++i) {
    if (!(size[i] > 0)) {
      error = fmt::format("{}.size[{}]: must be positive", shapeWhere, i);
      return false;
    }
  }
  if (shape.contains("rotation") &&
      !ReadNumbers(shape["rotation"], shapeWhere + ".rotation", 3, rotation, error)) {
    return false;
  }
  const Vec3 c{center[0], center[1], center[2]};
  const Quat q = Quat::Euler(rotation[0], rotation[1], rotation[2]);
  if (isBox) {
    geometry.AddBox(c, {size[0], size[1], size[2]}, walkable, q);
  } else {
    geometry.AddQuad(c, {size[0], size[1]}, walkable, q);
  }
  return true;
}

bool ReadSettings(const json& node, NavMeshSettings& settings, std::string& error) {
  if (!node.is_object()) {
    error = "settings: expected an object";
    return false;
  }
  for (const auto& [keyName, keyValue] : node.items()) {
    // Plain references: clang 14 (the fuzz build) cannot capture structured bindings.
    const auto& key = keyName;
    const auto& value = keyValue;
    const std::string where = "settings." + key;
    if (key == "partition") {
      if (!value.is_string() || !ParseNavPartition(value.get<std::string>(), settings.partition)) {
        error = where + ": expected \"watershed\", \"monotone\" or \"layers\"";
        return false;
      }
      continue;
    }
    bool known = false;
    NavMeshSettings::VisitFields(settings, [&](const char* name, auto& field) {
      if (known || key != name) return;
      known = true;
      using T = std::remove_reference_t<decltype(field)>;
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
    if (!error.empty()) return false;
  }
  if (Result<void> valid = settings.Validate(); !valid) {
    error = "settings: " + valid.error();
    return false;
  }
  return true;
}

}  // namespace

namespace {

bool ParseInto(const std::string& text, NavBakeDescription& out, std::string& error) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    error = fmt::format("not valid JSON: {}", e.what());
    return false;
  }
  if (!doc.is_object()) {
    error = "expected a JSON object at the top";
    return false;
  }
  if (!CheckKeys(doc, "description", {"settings", "walkable", "obstacles"}, error)) return false;
  if (doc.contains("settings") && !ReadSettings(doc["settings"], out.settings, error)) return false;
  if (!doc.contains("walkable")) {
    error = "walkable: missing (the surfaces to walk on)";
    return false;
  }
  for (const char* list : {"walkable", "obstacles"}) {
    if (!doc.contains(list)) continue;
    const json& items = doc[list];
    if (!items.is_array()) {
      error = fmt::format("{}: expected an array", list);
      return false;
    }
    for (size_t i = 0; i < items.size(); ++i) {
      const std::string where = fmt::format("{}[{}]", list, i);
      if (!ReadShape(items[i], where, std::string(list) == "walkable", out.geometry, error)) {
        return false;
      }
    }
  }
  if (doc["walkable"].empty()) {
    error = "walkable: no surfaces to walk on";
    return false;
  }
  return true;
}

}  // namespace

Result<NavBakeDescription> NavBakeDescription::Parse(const std::string& text) {
  NavBakeDescription out;
  if (std::string error; !ParseInto(text, out, error)) return Fail(error);
  return out;
}

Result<NavBakeDescription> NavBakeDescription::LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail(fmt::format("{}: cannot open", path), path);
  std::ostringstream text;
  text << in.rdbuf();
  Result<NavBakeDescription> r = Parse(text.str());
  if (!r) return Fail(fmt::format("{}: {}", path, r.error()), path);
  return r;
}

}  // namespace kerb
