// The night variant of a level's scene name, by the value of "NightMode".
#include <gtest/gtest.h>

#include "engine/store/ProgressStore.h"
#include "game/state/NightScene.h"

namespace kerb {
namespace {

TEST(NightSceneTest, NightModeYesAppendsNightOnce) {
  struct Case {
    bool setKey;
    int night;
    std::string level, want;
  };
  const std::vector<Case> cases = {
      {false, 0, "MainLevel", "MainLevel"},  // an absent key is day
      {true, 3, "MainLevel", "MainLevelNight"},
      {true, 3, "BusLevel", "BusLevelNight"},
      {true, 3, "TruckLevel", "TruckLevelNight"},
      {true, 0, "TruckLevel", "TruckLevel"},  // the toggle off
      {true, 1, "MainLevel", "MainLevel"},    // only 3 means yes
      {true, 3, "MainLevelNight", "MainLevelNight"},  // already the night scene
      {true, 3, "", ""},
  };
  for (const Case& c : cases) {
    auto store = ProgressStore::InMemory();
    if (c.setKey) store->SetInt("NightMode", c.night);
    EXPECT_EQ(NightSceneName(c.level, *store), c.want) << c.level << " " << c.night;
  }
}

}  // namespace
}  // namespace kerb
