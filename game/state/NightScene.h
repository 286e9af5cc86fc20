// The night variant of a level scene: "MainLevel" is played as "MainLevelNight" when the
// store's "NightMode" reads yes.
#pragma once

#include <string>

namespace kerb {

class ProgressStore;

inline constexpr const char* kNightSuffix = "Night";

// `level` with "Night" appended when "NightMode" reads 3, else `level` itself. A name that
// already ends in "Night", and an empty one, stay as they are.
std::string NightSceneName(const std::string& level, const ProgressStore& store);

}  // namespace kerb
