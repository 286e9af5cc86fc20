// The level panel of the shipped car garage: lock signs from the open-level count, the
// choice of an open level, locked and negative levels, and the "mm:ss" best-time labels.
#include "GarageFixture.h"

#include "game/garage/LevelSelect.h"

namespace kerb::test {
namespace {

// The tests store an open-level count or best times, open the car garage and read the lock signs
// and labels that the level panel sets up. Choices go through LoadLevel, which either stores the
// level and swaps to the garage panel or leaves both as they were.
class LevelSelectTest : public GarageFixture {
 protected:
  // Passing true finds the panel while it is hidden too, as it is after a level has been chosen.
  LevelSelect* panel() { return world->FindComponent<LevelSelect>(true); }
  std::vector<bool> Locks() {
    std::vector<bool> out;
    for (int i = 0; i < 3; ++i) out.push_back(Shown("Canvas/LevelPanel/Level" + std::to_string(i) + "/Lock"));
    return out;
  }
};

TEST_F(LevelSelectTest, OnTheFirstRunOnlyTheFirstLevelIsOpen) {
  Open("Garage Car");
  EXPECT_EQ(panel()->temp, 1);
  EXPECT_EQ(Locks(), (std::vector<bool>{false, true, true}));
  panel()->LoadLevel(1);
  EXPECT_EQ(store->GetInt("CarLevelID"), 0);
  EXPECT_TRUE(Shown("Canvas/LevelPanel"));
  // A value other than 0 is put in first, so the 0 read back must have been written by LoadLevel.
  store->SetInt("CarLevelID", 7);
  panel()->LoadLevel(0);
  EXPECT_EQ(store->GetInt("CarLevelID"), 0);
  EXPECT_FALSE(Shown("Canvas/LevelPanel"));
  EXPECT_TRUE(Shown("Canvas/GaragePanel"));
}

TEST_F(LevelSelectTest, OpenLevelsFollowTheCount) {
  struct Case {
    int count;
    std::vector<bool> locks;
  };
  for (const Case& c : {Case{2, {false, false, true}}, Case{3, {false, false, false}}, Case{9, {false, false, false}}}) {
    store = ProgressStore::InMemory();
    store->SetInt("FirstRun", 3);
    store->SetInt("CarLevelNum", c.count);
    Open("Garage Car");
    EXPECT_EQ(Locks(), c.locks) << c.count;
  }
  // With every level open, the last one can be chosen, but not a level past the buttons.
  panel()->LoadLevel(2);
  EXPECT_EQ(store->GetInt("CarLevelID"), 2);
  store->SetInt("CarLevelID", 0);
  // The count is still 9 from the last case, so level 5 is refused for having no button, not for
  // being locked.
  panel()->LoadLevel(5);
  EXPECT_EQ(store->GetInt("CarLevelID"), 0);
}

TEST_F(LevelSelectTest, ANegativeLevelIsRefused) {
  Open("Garage Car");
  store->SetInt("CarLevelID", 2);
  panel()->LoadLevel(-1);
  EXPECT_EQ(store->GetInt("CarLevelID"), 2);
  EXPECT_TRUE(Shown("Canvas/LevelPanel"));
  EXPECT_TRUE(Log::Contains("level -1 does not exist"));
}

TEST_F(LevelSelectTest, BestTimesShowAsMinutesAndSeconds) {
  store->SetFloat("CarMinutes0", 2);
  // Fractions are cut off, not rounded: 7.6 seconds shows as 07.
  store->SetFloat("CarSeconds0", 7.6f);
  store->SetFloat("CarMinutes1", 12);
  store->SetFloat("CarSeconds1", 45.2f);
  Open("Garage Car");
  EXPECT_EQ(Text("Canvas/LevelPanel/Level0/BestTime"), "02:07");
  EXPECT_EQ(Text("Canvas/LevelPanel/Level1/BestTime"), "12:45");
  EXPECT_EQ(Text("Canvas/LevelPanel/Level2/BestTime"), "00:00");
}

TEST(LevelSelectFormatTest, EachPartHasTwoDigits) {
  struct Case {
    float m, s;
    const char* text;
  };
  // Two digits are a minimum, so 100 minutes keeps all three, and negative parts show as 00.
  for (const Case& c : {Case{0, 0, "00:00"}, Case{2, 7.6f, "02:07"}, Case{12, 45.2f, "12:45"}, Case{0, 9.99f, "00:09"},
                        Case{0, 10, "00:10"}, Case{100, 59.9f, "100:59"}, Case{-3, -1, "00:00"}})
    EXPECT_EQ(LevelSelect::FormatTime(c.m, c.s), c.text) << c.m << " " << c.s;
}

}  // namespace
}  // namespace kerb::test
