// The simulated ad networks' settings file.
#include "engine/platform/AdSettings.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/base/Json.h"
#include "engine/base/JsonText.h"
#include "engine/base/Log.h"

namespace kerb {

// Reads the simulated networks' settings as JSON and turns them into an AdSettings value.
// LoadAdSettings fetches the text and hands it to ParseAdSettings, which sends each top-level
// section to ReadNetwork or ReadTestIds. These overwrite just the fields that are present, so
// whatever the text leaves out keeps its default. The first error stops parsing and travels back
// as a failed Result, gaining the section's name on the way; LoadAdSettings logs it and returns
// plain defaults.
bool ParseVideoEnd(const std::string& text, VideoEnd& out) {
  if (text == "watched") out = VideoEnd::Watched;
  else if (text == "skipped") out = VideoEnd::Skipped;
  else if (text == "failed") out = VideoEnd::Failed;
  else return false;
  return true;
}

namespace {
constexpr double kMaxSeconds = 3600;

// A missing field is a success that leaves `out` untouched, which is how defaults survive. The
// type test comes before the number is read, and 0 and 3600 are both accepted.
Result<void> ReadSeconds(const Json& j, const char* name, double& out) {
  if (!j.contains(name)) return Ok();
  const Json& v = j[name];
  if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > kMaxSeconds)
    return Fail(std::string("'") + name + "' must be a number of seconds from 0 to 3600");
  out = v.get<double>();
  return Ok();
}

Result<void> ReadNetwork(const Json& j, SimulatedNetworkSettings& s) {
  if (!j.is_object()) return Fail("must be an object");
  static const char* kKnown[] = {"loadSeconds", "loadFails", "failMessage", "videoEnd",
                                 "videoSeconds", "skipAfterSeconds", "interstitialSeconds"};
  // Unknown names are refused first, so a misspelt field is reported instead of silently leaving
  // its default. A new setting therefore has to be added to kKnown as well as read below.
  for (auto it = j.begin(); it != j.end(); ++it) {
    bool known = false;
    for (const char* k : kKnown) known = known || it.key() == k;
    if (!known) return Fail("unknown field '" + it.key() + "'");
  }
  const std::pair<const char*, double*> seconds[] = {{"loadSeconds", &s.loadSeconds},
                                                     {"videoSeconds", &s.videoSeconds},
                                                     {"skipAfterSeconds", &s.skipAfterSeconds},
                                                     {"interstitialSeconds", &s.interstitialSeconds}};
  for (const auto& [name, field] : seconds)
    if (Result<void> r = ReadSeconds(j, name, *field); !r) return r;
  if (j.contains("loadFails")) {
    if (!j["loadFails"].is_boolean()) return Fail("'loadFails' must be true or false");
    s.loadFails = j["loadFails"].get<bool>();
  }
  if (j.contains("failMessage")) {
    if (!j["failMessage"].is_string()) return Fail("'failMessage' must be a text");
    s.failMessage = j["failMessage"].get<std::string>();
  }
  if (j.contains("videoEnd")) {
    // The string test must come first, as the value is read as text right after it. ParseVideoEnd
    // writes to its output only when it recognises the word.
    if (!j["videoEnd"].is_string() || !ParseVideoEnd(j["videoEnd"].get<std::string>(), s.videoEnd))
      return Fail("'videoEnd' must be \"watched\", \"skipped\" or \"failed\"");
  }
  return Ok();
}

Result<void> ReadTestIds(const Json& j, UnitTestIds& ids) {
  if (!j.is_object()) return Fail("must be an object");
  for (auto it = j.begin(); it != j.end(); ++it) {
    std::string* field = it.key() == "app"            ? &ids.app
                         : it.key() == "banner"       ? &ids.banner
                         : it.key() == "interstitial" ? &ids.interstitial
                         : it.key() == "rewarded"     ? &ids.rewarded
                                                      : nullptr;
    if (!field) return Fail("unknown field '" + it.key() + "'");
    if (!it->is_string()) return Fail("'" + it.key() + "' must be a text");
    *field = it->get<std::string>();
  }
  return Ok();
}
}  // namespace

Result<AdSettings> ParseAdSettings(const std::string& text) {
  // Depth-bounded: the file sits in the player's data folder, where anything may be written.
  Result<Json> read = ParseJsonText(text);
  if (!read) return read.failure();
  const Json& doc = read.value();
  if (!doc.is_object()) return Fail("must be a JSON object");
  // Sections are written into this local copy, so a failure halfway through never hands a partly
  // filled result to the caller.
  AdSettings s;
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    Result<void> r;
    if (it.key() == "first") r = ReadNetwork(*it, s.first);
    else if (it.key() == "second") r = ReadNetwork(*it, s.second);
    else if (it.key() == "testIds") r = ReadTestIds(*it, s.testIds);
    else if (it.key() != "comment") r = Fail("is not a setting (first, second, testIds)");
    // Puts the section in front of the field's message: a loadSeconds of -1 under "first" gives
    // "'first': 'loadSeconds' must be a number of seconds from 0 to 3600". For "comment" no branch
    // assigns r, so its initial state has to count as success.
    if (!r) return Fail("'" + it.key() + "': " + r.error(), "", it.key());
  }
  return s;
}

AdSettings LoadAdSettings(const std::filesystem::path& file) {
  AdSettings settings;
  std::error_code ec;
  // A missing file is normal and returns the defaults without a log line.
  if (!std::filesystem::exists(file, ec)) return settings;
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  Result<AdSettings> read = in ? ParseAdSettings(text.str()) : Result<AdSettings>(Fail("cannot be read"));
  if (!read) {
    Log::Warning("Ad settings {}: {}; the simulated ad networks use their defaults", file.string(), read.error());
    return settings;
  }
  return read.value();
}

}  // namespace kerb
