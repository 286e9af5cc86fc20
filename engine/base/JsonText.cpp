// Bounded JSON parsing and UTF-8-safe output.
#include "engine/base/JsonText.h"

namespace kerb {

namespace {
// Length of the UTF-8 sequence starting at s[i], or 0 if it is not a valid one.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n = 0;
  unsigned lowest = 0;
  if (c >= 0xC2 && c <= 0xDF) n = 2, lowest = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, lowest = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, lowest = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  unsigned cp = c & (0xFF >> (n + 1));
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}
}  // namespace

std::string ValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t n = Utf8Length(text, i);
    if (!n) break;
    i += n;
  }
  if (i == text.size()) return text;
  std::string out = text.substr(0, i);
  while (i < text.size()) {
    if (size_t n = Utf8Length(text, i)) {
      out.append(text, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

Result<Json> ParseJsonText(const std::string& text) {
  bool tooDeep = false;
  Json out;
  Json::parser_callback_t limit = [&tooDeep](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxJsonDepth) tooDeep = true;
    return !tooDeep;
  };
  try {
    out = Json::parse(text, limit, true);
  } catch (const Json::exception& e) {
    // parse_error for bad syntax, out_of_range for a number like 1e999.
    // e.what() is "[json.exception.parse_error.101] parse error at line 1, column 2: ..."
    std::string what = e.what();
    if (size_t p = what.find("] "); p != std::string::npos) what = what.substr(p + 2);
    return Fail(tooDeep ? "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"
                        : "not valid JSON (" + ValidUtf8(what) + ")");
  }
  if (tooDeep) return Fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
  return out;
}

std::string DumpJson(const Json& json, int indent) {
  return json.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kerb
