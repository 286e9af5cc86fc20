// Reading and writing JSON text from outside the program (scene, template and script files,
// reports): nesting is bounded so a hostile file cannot exhaust the stack, and text that is not
// UTF-8 is written with replacement characters instead of aborting.
#pragma once

#include <string>

#include "engine/base/Json.h"
#include "engine/base/Result.h"

namespace kerb {

// Deeper than any file of ours needs; a 64-level tree of children is 129 levels of JSON.
constexpr int kMaxJsonDepth = 256;

// Parses `text`; on failure the error says "not valid JSON (parse error at line L, column C: ...)"
// or "nested deeper than 256 levels".
Result<Json> ParseJsonText(const std::string& text);

// `json.dump(indent)` that never throws: bytes that are not UTF-8 become U+FFFD.
std::string DumpJson(const Json& json, int indent = -1);

// `text` with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

}  // namespace kerb
