// The night variant of a level scene.
#include "game/state/NightScene.h"

#include "engine/store/ProgressStore.h"
#include "game/state/Keys.h"

namespace kerb {

// Maps a level name to the scene to play. Names that already carry the suffix pass through, so
// applying it twice adds it once.
std::string NightSceneName(const std::string& level, const ProgressStore& store) {
  const std::string suffix = kNightSuffix;
  // The size test guards the subtraction: for "Day", 3 - 5 would wrap and compare would throw.
  const bool isNight = level.size() >= suffix.size() && level.compare(level.size() - suffix.size(), suffix.size(), suffix) == 0;
  if (level.empty() || isNight || !Keys::IsYes(store.GetInt(Keys::kNightMode))) return level;
  return level + suffix;
}

}  // namespace kerb
