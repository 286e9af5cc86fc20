// The first-run defaults: ten values written together the first time the menu starts.
#pragma once

#include <vector>

#include "engine/store/ProgressStore.h"

namespace kerb {

inline constexpr int kDefaultStartingScore = 1400;

// The ten first-run values in their order, "FirstRun" first and the coins last.
std::vector<StoreWrite> FirstRunDefaults(int startingScore);

// Writes the defaults in one store transaction unless "FirstRun" already reads 3, so a kill
// in the middle never leaves "FirstRun" set without the rest. True if it wrote them.
bool WriteFirstRunDefaults(ProgressStore& store, int startingScore);

}  // namespace kerb
