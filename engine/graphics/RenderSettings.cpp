// The "render" scene section.
#include "engine/graphics/RenderSettings.h"

#include "engine/base/Json.h"

namespace kerb {

// Overlays a JSON object on a copy of the current settings, so keys left out keep this object's
// values. Each key is matched by name and its value checked for kind; the first bad one ends the
// read with an error naming the key. The partly filled copy is then dropped and this object stays
// unchanged.
Result<RenderSettings> RenderSettings::Read(const Json& j) const {
  if (!j.is_object()) return Fail("expected an object of settings, got " + JsonKind(j));
  RenderSettings s = *this;
  for (auto& [k, v] : j.items()) {
    std::string err;
    // Writes the field only when the value is a number; otherwise it sets err, which the check
    // ending this pass of the loop turns into the failure.
    auto number = [&err, &value = v](float& out) {
      if (!value.is_number()) err = "expected a number, got " + JsonKind(value);
      else out = value.get<float>();
    };
    if (k == "fog") {
      if (!v.is_boolean()) err = "expected a bool, got " + JsonKind(v);
      else s.fog = v.get<bool>();
    } else if (k == "fogMode") {
      if (!v.is_string()) err = "expected Linear, Exponential or ExponentialSquared";
      else {
        bool found = false;
        // Names must match exactly, case included: "linear" finds nothing and is reported as
        // unknown.
        for (auto& [n, val] : EnumNames<FogMode>())
          if (n == v.get<std::string>()) {
            s.fogMode = static_cast<FogMode>(val);
            found = true;
          }
        if (!found) err = "unknown fog mode '" + v.get<std::string>() + "' (Linear, Exponential, ExponentialSquared)";
      }
    } else if (k == "fogColor") {
      err = LoadColor(s.fogColor, v).error();
    } else if (k == "fogDensity") {
      number(s.fogDensity);
    } else if (k == "fogStart") {
      number(s.fogStart);
    } else if (k == "fogEnd") {
      number(s.fogEnd);
    } else if (k == "ambientLight") {
      err = LoadColor(s.ambientLight, v).error();
    } else if (k == "ambientIntensity") {
      number(s.ambientIntensity);
    } else if (k == "skyColor") {
      err = LoadColor(s.skyColor, v).error();
    } else if (k == "skybox") {
      if (!v.is_string()) err = "expected a material name";
      else s.skybox = v.get<std::string>();
    } else if (k == "comment") {
    } else {
      // A "comment" key doesn't reach this: its empty branch accepts any value and ignores it.
      err = "unknown setting";
    }
    if (!err.empty()) return Fail("'" + k + "': " + err, "", k);
  }
  return s;
}

}  // namespace kerb
