// The level panel's start and the level choice.
#include "game/garage/LevelSelect.h"

#include <cmath>
#include <limits>

#include "engine/store/ProgressStore.h"
#include "game/parking/LevelUtil.h"
#include "game/state/Keys.h"

namespace kerb {

KERB_REGISTER_COMPONENT(LevelSelect)

void LevelSelect::Reflect(ClassBuilder<LevelSelect>& c) {
  c.Field("Locks", &LevelSelect::Locks)
      .Field("LevelSelectMenu", &LevelSelect::LevelSelectMenu)
      .Field("CarSelectMenu", &LevelSelect::CarSelectMenu)
      .Field("bestTime", &LevelSelect::bestTime)
      .Field("vehicleType", &LevelSelect::vehicleType)
      .Operation("LoadLevel", &LevelSelect::LoadLevel);
}

namespace {

// A stored float as a whole number for the label; values no finish can give (negative, not a
// number, huge) read as 0.
long long WholePart(float v) {
  if (!std::isfinite(v) || v < 0 || v > 1e9f) return 0;
  return static_cast<long long>(std::floor(v));
}

}  // namespace

std::string LevelSelect::FormatTime(float minutes, float seconds) {
  const long long m = WholePart(minutes);
  const long long s = WholePart(seconds);
  return level::TwoDigits(static_cast<int>(m)) + ":" + level::TwoDigits(static_cast<int>(s));
}

void LevelSelect::OnStart() {
  const Keys::TypeKeys* keys = Keys::For(vehicleType);
  if (!keys) return;
  ProgressStore& store = world().store();
  temp = store.GetInt(keys->levelNum);
  for (int i = 0; i < temp && i < static_cast<int>(Locks.size()); ++i) level::Show(Locks[static_cast<size_t>(i)], false);
  for (size_t k = 0; k < bestTime.size(); ++k) {
    const float m = store.GetFloat(Keys::Join(keys->minutes, k));
    const float s = store.GetFloat(Keys::Join(keys->seconds, k));
    level::Write(bestTime[k], FormatTime(m, s));
  }
}

void LevelSelect::LoadLevel(int id) {
  if (id < 0) {
    Log::Warning("LevelSelect: level {} does not exist; nothing is chosen", id);
    return;
  }
  if (id >= temp) return;  // locked
  // Levels past the panel's buttons have no layout either: the count may run past the last.
  if (!Locks.empty() && id >= static_cast<int>(Locks.size())) {
    Log::Warning("LevelSelect: level {} is not one of the {} on the panel; nothing is chosen", id, Locks.size());
    return;
  }
  const std::string key = Keys::LevelIdKey(vehicleType);
  if (key.empty()) return;
  world().store().SetInt(key, id);
  level::Show(CarSelectMenu, true);
  level::Show(LevelSelectMenu, false);
}

}  // namespace kerb
