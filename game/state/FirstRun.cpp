// The first-run defaults.
#include "game/state/FirstRun.h"

#include "engine/base/Log.h"
#include "game/state/Keys.h"

namespace kerb {

// Builds the starting progress as one list and hands it to the store in a single SetMany call. The
// guard reads the same key that the list sets, so a second call finds 3 there and writes nothing.
std::vector<StoreWrite> FirstRunDefaults(int startingScore) {
  using namespace Keys;
  return {
      {kFirstRun, int32_t{kYes}},
      {kCarKeys.levelNum, int32_t{1}},
      {kBusKeys.levelNum, int32_t{1}},
      {kTruckKeys.levelNum, int32_t{1}},
      {kAmbientSound, int32_t{kYes}},
      {kSea, int32_t{kYes}},
      {Join(kCarKeys.owned, 0), int32_t{kYes}},
      {Join(kBusKeys.owned, 0), int32_t{kYes}},
      {Join(kTruckKeys.owned, 0), int32_t{kYes}},
      {kCoins, int32_t{startingScore}},
  };
}

bool WriteFirstRunDefaults(ProgressStore& store, int startingScore) {
  if (Keys::IsYes(store.GetInt(Keys::kFirstRun))) return false;
  // A failed save still returns true, and only the warning tells of it.
  if (!store.SetMany(FirstRunDefaults(startingScore)))
    Log::Warning("First-run defaults are in memory only: the store could not save them");
  return true;
}

}  // namespace kerb
