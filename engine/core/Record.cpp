// The wording of record load errors.
#include "engine/core/Record.h"

namespace kerb {

std::string WordRecordError(const std::string& pattern, const std::string& key, const Json* value,
                            const std::vector<std::string>& keys, const std::string& error) {
  std::string all;
  for (const std::string& k : keys) all += (all.empty() ? "" : ", ") + k;
  const std::pair<std::string, std::string> fills[] = {
      {"{key}", key}, {"{kind}", value ? JsonKind(*value) : "nothing"}, {"{keys}", all}, {"{error}", error}};
  std::string out;
  size_t i = 0;
  while (i < pattern.size()) {
    bool filled = false;
    // Only the four names are placeholders: messages quote JSON braces too.
    for (const auto& [token, text] : fills)
      if (!filled && pattern.compare(i, token.size(), token) == 0) {
        out += text;
        i += token.size();
        filled = true;
      }
    if (!filled) out += pattern[i++];
  }
  return out;
}

}  // namespace kerb
