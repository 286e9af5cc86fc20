// The park detection, the park countdown, scoring, best time, unlock and the level countdown.
#include "LevelFixture.h"
#include "game/parking/PauseMen.h"
#include "game/parking/TimeDown.h"

namespace kerb::test {
namespace {

using ParkingManagerTest = LevelFixture;

TEST_F(ParkingManagerTest, StartShowsTheLevelCountdownPanelOnlyWithTimeLimit) {
  for (bool limit : {false, true}) {
    World w;
    GameObject* panel = w.CreateObject("Panel");
    GameObject* m = w.CreateObject("Manager");
    // The object is inactive while its fields are set, so the manager's startup runs at
    // SetActive(true) with timeLimit and TimeDownMenu already in place.
    m->SetActive(false);
    auto* pm = m->AddComponent<ParkingManager>();
    pm->timeLimit = limit;
    pm->TimeDownMenu = panel;
    // The panel starts in the opposite state, so both rounds need the manager to act: without a
    // limit it starts shown and must be hidden, with one it starts hidden and must be shown.
    panel->SetActive(!limit);
    m->SetActive(true);
    w.Step(kFrame);
    EXPECT_EQ(panel->activeSelf(), limit);
    ASSERT_TRUE(pm->As) << "the manager makes its own audio source";
    EXPECT_EQ(pm->As->spatialBlend, 0.0f);
    EXPECT_FALSE(pm->As->loop);
    EXPECT_FALSE(pm->As->isPlaying());
  }
}

TEST_F(ParkingManagerTest, StandingFourSecondsFinishes) {
  Build();
  Park();
  Frames(1);
  // isFinish marks a running check and FinisheD a completed one, so the first turns true four
  // seconds before the second.
  EXPECT_TRUE(manager->isFinish);
  EXPECT_TRUE(timerCountMen->activeSelf());
  EXPECT_EQ(countDown->text, "3");
  EXPECT_EQ(marking->material()->color(), Color::Green());
  std::vector<std::string> shown{countDown->text};
  // With the frame above this makes 1 + 254 = 255 frames. At 64 frames a second four seconds take
  // 256, so the loop stops one short.
  for (int i = 0; i < 4 * 64 - 2; ++i) {
    Frames(1);
    // Storing a text when it differs from the last one turns 255 frames into the sequence of
    // digits, so a skipped or returning digit would show.
    if (shown.back() != countDown->text) shown.push_back(countDown->text);
  }
  EXPECT_FALSE(manager->FinisheD) << "one frame before four seconds";
  // The text is the time left without its fraction: 3.98 s reads 3 right after parking, and the
  // last second reads 0 while the check still runs.
  EXPECT_EQ(shown, (std::vector<std::string>{"3", "2", "1", "0"}));
  Frames(2);
  EXPECT_TRUE(manager->FinisheD);
  EXPECT_TRUE(finishMenu->activeSelf());
  EXPECT_FALSE(timerCountMen->activeSelf());
  EXPECT_FALSE(controller->activeSelf());
  EXPECT_FALSE(countDown->gameObject().activeSelf());
  EXPECT_TRUE(PlayerFrozen());
  EXPECT_EQ(finishScore->text, "Awarded Coins : 3");
}

TEST_F(ParkingManagerTest, LeavingAt3_9SecondsDoesNotFinishAndReentryStartsAgain) {
  Build();
  Park();
  Seconds(3.9);
  EXPECT_EQ(countDown->text, "0");
  // Losing one corner is enough to cancel the check, even with 0.1 s to go.
  LeaveCorner(2);
  Frames(1);
  EXPECT_FALSE(manager->isFinish);
  EXPECT_FALSE(manager->parkCheckPending());
  EXPECT_FALSE(timerCountMen->activeSelf());
  EXPECT_EQ(marking->material()->color(), Color::White());
  // 3.9 + 1.0 = 4.9 s after parking, well past the moment the first check would have completed.
  Seconds(1.0);
  EXPECT_FALSE(manager->FinisheD) << "the cancelled check must not complete";
  Park();
  Frames(1);
  EXPECT_EQ(countDown->text, "3");
  // Had the first stay's 3.9 s been carried over, the finish would come about 0.1 s into this
  // wait.
  Seconds(3.9);
  EXPECT_FALSE(manager->FinisheD) << "a full four seconds after re-entry";
  Seconds(0.2);
  EXPECT_TRUE(manager->FinisheD);
}

TEST_F(ParkingManagerTest, NoseFirstIntoTheBackVolumeNeverCounts) {
  Build();
  // All four corners are covered, so the direction of the vehicle is the one thing left that can
  // block the finish.
  for (auto* c : corners) c->Stay(*player);
  front->Enter(*tail);  // the tail in the front volume
  back->Enter(*nose);   // the nose in the back volume
  Seconds(10);
  EXPECT_FALSE(manager->tFront);
  EXPECT_FALSE(manager->tBack);
  EXPECT_FALSE(manager->FinisheD);
}

TEST_F(ParkingManagerTest, TrailerCoveringCornersCounts) {
  Build();
  Park();
  // The trailer touches corners 2 and 3 while the cab is still there. Its Stay calls are repeated
  // after the cab leaves and before a frame runs, so the flags are set again whatever the exits
  // cleared and the count sees no gap.
  corners[2]->Stay(*trailer);
  corners[3]->Stay(*trailer);
  LeaveCorner(2);  // the cab left these two
  LeaveCorner(3);
  corners[2]->Stay(*trailer);
  corners[3]->Stay(*trailer);
  Seconds(4.1);
  EXPECT_TRUE(manager->FinisheD);
}

TEST_F(ParkingManagerTest, OtherTagsAndBadCornerNumbersSetNothing) {
  Build();
  GameObject* traffic = W().CreateObject("Traffic");
  traffic->SetTag("Untagged");
  for (auto* c : corners) c->Stay(*traffic);
  // The end volumes react to the nose and tail objects. The vehicle's own body, which does count
  // for the corners, sets nothing here.
  front->Enter(*player);
  back->Enter(*player);
  EXPECT_FALSE(manager->t0 || manager->t1 || manager->t2 || manager->t3 || manager->tFront || manager->tBack);
  // Valid corner numbers are 1 to 4, one above the index in the flag names, so 0 and 5 lie just
  // outside either end.
  for (int bad : {0, 5, -1}) {
    corners[0]->tNum = bad;
    corners[0]->Stay(*player);
    EXPECT_FALSE(manager->t0 || manager->t1 || manager->t2 || manager->t3) << bad;
  }
  // Every triggerType other than Front acts as Back.
  back->triggerType = static_cast<TriggerType>(7);
  // A tail in a Front volume sets no flag, so tBack turning true proves that the value 7 took the
  // Back path.
  back->Enter(*tail);
  EXPECT_TRUE(manager->tBack);
}

TEST_F(ParkingManagerTest, ScoringTableByCollisionCount) {
  struct Case {
    int collisions;
    int coins;
    int star;  // 0: none, else star1..3
    bool succes;
  };
  // A hit costs one coin: 3 - 0 = 3, 3 - 1 = 2, 3 - 2 = 1, 3 - 3 = 0. At three hits the lost clip
  // plays and no star shows, yet the level still counts as finished.
  const std::vector<Case> cases = {{0, 3, 3, true}, {1, 2, 2, true}, {2, 1, 1, true}, {3, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.collisions);
    TearDownLevel();
    // The store is filled between teardown and Build, so a round starts from these values and not
    // from what the round before it saved.
    store().SetInt("Coins", 100);
    store().SetInt("CarLevelID", 2);
    store().SetInt("CarLevelNum", 3);
    // Without a time limit the clock stands still, so the default 59 seconds stay and the recorded
    // time is 1:59.
    Build([](ParkingManager& m) { m.minutes = 1; });
    manager->CollisionCount = c.collisions;
    Park();
    Seconds(4.1);
    EXPECT_TRUE(manager->FinisheD);
    EXPECT_EQ(store().GetInt("Coins"), 100 + c.coins);
    EXPECT_EQ(finishScore->text, "Awarded Coins : " + std::to_string(c.coins));
    // The stars are alternatives and do not add up: three coins show star3 alone. A star value of
    // 0 matches no s + 1, so all three must be hidden.
    for (int s = 0; s < 3; ++s) EXPECT_EQ(stars[s]->activeSelf(), s + 1 == c.star) << "star" << s + 1;
    EXPECT_EQ(manager->As->clip, c.succes ? success : lost);
    EXPECT_TRUE(manager->As->isPlaying());
    // The digit at the end of the key is the stored level ID, here 2.
    EXPECT_EQ(store().GetFloat("CarMinutes2"), 1.0f) << "a three-hit finish still records its time";
    EXPECT_EQ(store().GetFloat("CarSeconds2"), 59.0f);
    EXPECT_EQ(store().GetInt("CarLevelNum"), 4) << "and still unlocks";
    EXPECT_EQ(bestTime->text, "Best Time : 01:59");
    EXPECT_EQ(currentTime->text, "CurrentTime : 01:59");
    EXPECT_TRUE(finishMenu->activeSelf());
    EXPECT_TRUE(PlayerFrozen());
  }
}

TEST_F(ParkingManagerTest, UnlockOnlyFromTheNewestLevel) {
  struct Case {
    VehicleType type;
    const char* idKey;
    const char* numKey;
    int level, unlocked, after;
  };
  // Level IDs start at 0, so the newest level is the unlocked count less one. Level 2 of 3 unlocks
  // a fourth, while replaying level 0 of 4 leaves the count at 4. In the last row even level + 1
  // would overflow.
  const std::vector<Case> cases = {
      {VehicleType::Car, "CarLevelID", "CarLevelNum", 2, 3, 4},
      {VehicleType::Car, "CarLevelID", "CarLevelNum", 0, 4, 4},
      {VehicleType::Bus, "BusLevelID", "BusLevelNum", 0, 1, 2},
      {VehicleType::Truck, "TruckLevelID", "TruckLevelNum", 5, 6, 7},
      {VehicleType::Truck, "TruckLevelID", "TruckLevelNum", 1, 6, 6},
      // At the top of the range the count stays put instead of overflowing.
      {VehicleType::Car, "CarLevelID", "CarLevelNum", 2147483646, 2147483647, 2147483647},
      {VehicleType::Car, "CarLevelID", "CarLevelNum", 2147483647, 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.idKey) + " " + std::to_string(c.level));
    TearDownLevel();
    store().SetInt(c.idKey, c.level);
    store().SetInt(c.numKey, c.unlocked);
    Build([&](ParkingManager& m) { m.vType = c.type; });
    Park();
    Seconds(4.1);
    EXPECT_TRUE(manager->FinisheD);
    EXPECT_EQ(store().GetInt(c.numKey), c.after);
  }
}

TEST_F(ParkingManagerTest, CoinsStopAtTheTopOfTheRange) {
  // A clean finish earns 3 coins. From 2147483646 one coin still fits, so the sum must stop at the
  // maximum, neither wrapping to a negative number nor dropping the award.
  for (int32_t before : {2147483647, 2147483646}) {
    SCOPED_TRACE(before);
    TearDownLevel();
    store().SetInt("Coins", before);
    Build([](ParkingManager&) {});
    Park();
    Seconds(4.1);
    ASSERT_TRUE(manager->FinisheD);
    EXPECT_EQ(store().GetInt("Coins"), 2147483647);
  }
}

TEST_F(ParkingManagerTest, OutOfRangeTypeTouchesNoPerTypeKey) {
  store().SetInt("Coins", 10);
  // The value 5 matches none of Car, Bus and Truck, so there is no key prefix for the best time or
  // the unlock.
  Build([](ParkingManager& m) { m.vType = static_cast<VehicleType>(5); });
  Park();
  Seconds(4.1);
  ASSERT_TRUE(manager->FinisheD);
  EXPECT_EQ(store().GetInt("Coins"), 13);
  // The 10 + 3 coins are the single entry, so neither a time nor a level count was stored under
  // some other name.
  EXPECT_EQ(store().All().size(), 1u) << "only the coins were written";
  EXPECT_EQ(bestTime->text, "Best Time : 00:00");
}

// Stored pair against this finish's pair: replaced with more minutes, or equal minutes and more
// seconds; a tie keeps the stored pair; the fraction of the seconds is kept.
TEST_F(ParkingManagerTest, BestTimeRule) {
  struct Case {
    float storedM, storedS;  // -1: never finished
    float m, s;
    float wantM, wantS;
  };
  // The pair is the time left on the clock, so a larger one is the better result. The minutes
  // decide first: 1:59 loses to 2:10 in spite of its higher seconds.
  const std::vector<Case> cases = {
      {-1, -1, 1, 30.25f, 1, 30.25f},   // first finish always a record, fraction kept
      {1, 30.25f, 1, 10.5f, 1, 30.25f}, // worse: kept
      {1, 30.25f, 2, 0.5f, 2, 0.5f},    // more minutes: both replaced
      {1, 30.25f, 1, 30.25f, 1, 30.25f},// tie: kept
      {1, 30.25f, 1, 30.75f, 1, 30.75f},// same minutes, more seconds
      {2, 10.0f, 1, 59.0f, 2, 10.0f},   // fewer minutes: kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.storedM << ":" << c.storedS << " vs " << c.m << ":" << c.s);
    TearDownLevel();
    store().SetInt("CarLevelID", 4);
    // A first finish is set up by leaving both keys out of the store, not by storing -1.
    if (c.storedM >= 0) {
      store().SetFloat("CarMinutes4", c.storedM);
      store().SetFloat("CarSeconds4", c.storedS);
    }
    // No limit is set, so the clock does not change these values before the finish and the float
    // comparisons below can be exact.
    Build([&](ParkingManager& m) {
      m.minutes = c.m;
      m.seconds = c.s;
    });
    Park();
    Seconds(4.1);
    EXPECT_TRUE(manager->FinisheD);
    EXPECT_EQ(store().GetFloat("CarMinutes4"), c.wantM);
    EXPECT_EQ(store().GetFloat("CarSeconds4"), c.wantS);
  }
}

TEST_F(ParkingManagerTest, ResultTextsFormat) {
  store().SetInt("BusLevelID", 1);
  store().SetFloat("BusMinutes1", 1);
  store().SetFloat("BusSeconds1", 42.6f);
  Build([](ParkingManager& m) {
    m.vType = VehicleType::Bus;
    m.minutes = 1;
    m.seconds = 7.9f;
  });
  // Seconds are cut, not rounded, and padded to two digits: 42.6 gives 42 and 7.9 gives 07.
  EXPECT_EQ(manager->ReadBestTime(), "Best Time : 01:42");
  EXPECT_EQ(manager->ReadCurrentTIme(), "CurrentTime : 01:07");
  // The text is built from the current fields at the call, so a change shows without a frame in
  // between.
  manager->minutes = 12;
  manager->seconds = 0.2f;
  EXPECT_EQ(manager->ReadCurrentTIme(), "CurrentTime : 12:00");
}

TEST_F(ParkingManagerTest, LevelCountdownTextAndTimeOut) {
  Build([](ParkingManager& m) {
    m.timeLimit = true;
    m.minutes = 0;
  });
  EXPECT_TRUE(timeDownMenu->activeSelf());
  EXPECT_EQ(levelTime->text, "00:58") << "59 s less the first frame";
  Seconds(10);
  EXPECT_EQ(levelTime->text, "00:48");
  // 56 s have passed since the first reading, which leaves just under 3 s on the clock against the
  // 4 s that parking needs.
  Seconds(46);
  Park();  // the check would complete one second after the time-out
  // About 0.1 s is left after this, and the next 0.2 s crosses zero.
  Seconds(2.9);
  EXPECT_FALSE(failedMenu->activeSelf());
  EXPECT_TRUE(manager->parkCheckPending());
  Seconds(0.2);
  EXPECT_EQ(levelTime->text, "00:00");
  EXPECT_TRUE(manager->timedOut());
  EXPECT_TRUE(failedMenu->activeSelf());
  EXPECT_FALSE(controller->activeSelf());
  EXPECT_FALSE(timerCountMen->activeSelf());
  // The manager switches itself off, so its own updates cannot carry the check or the clock on
  // after the failure.
  EXPECT_FALSE(manager->enabled());
  EXPECT_EQ(manager->As->clip, lost);
  EXPECT_TRUE(manager->As->isPlaying());
  EXPECT_TRUE(PlayerFrozen());
  EXPECT_FALSE(manager->parkCheckPending()) << "a time-out cancels the pending check";
  // 2.9 + 0.2 + 5 = 8.1 s after parking, twice what the check would have needed.
  Seconds(5);
  EXPECT_FALSE(manager->FinisheD) << "a timed-out level is never finished";
  EXPECT_FALSE(finishMenu->activeSelf());
  EXPECT_EQ(store().GetInt("Coins"), 0);
  EXPECT_EQ(store().GetInt("CarLevelNum"), 0);
}

TEST_F(ParkingManagerTest, MinuteRollOverAndTwoDigitText) {
  Build([](ParkingManager& m) {
    m.timeLimit = true;
    m.minutes = 2;
    m.seconds = 5.7f;
  });
  EXPECT_EQ(levelTime->text, "02:05");
  // About 5.68 s were left in this minute, so 5.8 s pass its end by a little over 0.1 s and take
  // one from the minutes.
  Seconds(5.8);
  EXPECT_EQ(manager->minutes, 1.0f) << "the minute rolled over";
  EXPECT_GE(manager->seconds, 58.0f);
  EXPECT_EQ(levelTime->text.substr(0, 3), "01:");
}

// A finish on the frame the seconds run out records 0 seconds, never a negative value.
TEST_F(ParkingManagerTest, FinishSecondsNeverNegative) {
  Build([](ParkingManager& m) {
    m.timeLimit = true;
    m.minutes = 1;
  });
  // After the parking frame 4 s less half a frame are left: the check completes on the frame
  // that would take the seconds below 0.
  manager->seconds = 4.0f + 0.5f * kFrame;
  Park();
  Frames(1);
  // Of these 256 frames the 255th leaves half a frame, 1/128 s, and the 256th would give -1/128 s.
  // The finish falls on that last frame, so the seconds are held at 0 and no minute is borrowed,
  // which would have made it 0:59.
  Seconds(4.0);
  ASSERT_TRUE(manager->FinisheD);
  EXPECT_EQ(manager->seconds, 0.0f);
  EXPECT_EQ(store().GetFloat("CarMinutes0"), 1.0f);
  EXPECT_EQ(store().GetFloat("CarSeconds0"), 0.0f);
  EXPECT_EQ(currentTime->text, "CurrentTime : 01:00");
}

TEST_F(ParkingManagerTest, PauseFreezesBothCountdownsAndThePendingCheck) {
  Build([](ParkingManager& m) {
    m.timeLimit = true;
    m.minutes = 1;
  });
  auto* pause = manager->gameObject().AddComponent<PauseMen>();
  GameObject* panel = Panel("PausePanel");
  UIText* total = Text("Total");
  pause->PauseMenu = panel;
  pause->AllScore = total;
  store().SetInt("Coins", 1234);
  Park();
  Seconds(2);
  const std::string level = levelTime->text, park = countDown->text;
  pause->Pause();
  EXPECT_TRUE(panel->activeSelf());
  EXPECT_EQ(total->text, "Total Score is :   1234");
  // Frames still run during the pause, but game time does not advance. The check had 2 s to go, so
  // 10 s would have completed it if it ran on real time.
  Seconds(10);
  EXPECT_EQ(levelTime->text, level);
  EXPECT_EQ(countDown->text, park);
  EXPECT_FALSE(manager->FinisheD);
  EXPECT_TRUE(manager->parkCheckPending());
  pause->Resume();
  EXPECT_FALSE(panel->activeSelf());
  EXPECT_EQ(W().time().timeScale(), 1.0f);
  // 2 + 1.9 = 3.9 s of game time in the place. The paused 10 s count for nothing, and the check
  // goes on from where it stood.
  Seconds(1.9);
  EXPECT_FALSE(manager->FinisheD);
  Seconds(0.2);
  EXPECT_TRUE(manager->FinisheD);
}

TEST_F(ParkingManagerTest, NoTimeLimitRecordsTheDesignersMinutesAnd59) {
  Build([](ParkingManager& m) { m.minutes = 3; });
  // Driving for 20 s before parking must not show in the record, because the clock does not run
  // without a limit.
  Seconds(20);
  Park();
  Seconds(4.1);
  ASSERT_TRUE(manager->FinisheD);
  EXPECT_EQ(store().GetFloat("CarMinutes0"), 3.0f);
  EXPECT_EQ(store().GetFloat("CarSeconds0"), 59.0f);
  EXPECT_EQ(currentTime->text, "CurrentTime : 03:59");
}

// The standalone countdown on the manager's object: M:S text, time-out through the manager,
// and nothing once the level is over.
TEST_F(ParkingManagerTest, StandaloneTimeDown) {
  Build();
  auto* td = manager->gameObject().AddComponent<TimeDown>();
  UIText* label = Text("Standalone");
  td->_text = label;
  td->minutes = 2;
  td->seconds = 5.9f;
  Frames(1);
  // Unlike the manager's level text this one is not padded: 5.9 s less a frame is cut to 5, giving
  // 2:5 and not 02:05.
  EXPECT_EQ(label->text, "2:5");
  td->minutes = 0;
  td->seconds = 1;
  Seconds(1.1);
  EXPECT_TRUE(manager->timedOut());
  EXPECT_TRUE(failedMenu->activeSelf());
  // The time-out goes through the manager, so its own level text drops to zero although its clock
  // was not the one that ran out.
  EXPECT_EQ(levelTime->text, "00:00");
  EXPECT_TRUE(td->stopped());
}

TEST_F(ParkingManagerTest, StandaloneTimeDownNeverFailsAFinishedLevel) {
  Build();
  auto* td = manager->gameObject().AddComponent<TimeDown>();
  td->minutes = 0;
  // The level is finished at 4.1 s with about 0.9 s left here. The 3 s that follow would run the
  // countdown out if the finish did not stop it.
  td->seconds = 5;
  Park();
  Seconds(4.1);
  ASSERT_TRUE(manager->FinisheD);
  Seconds(3);
  EXPECT_TRUE(td->stopped());
  EXPECT_FALSE(failedMenu->activeSelf());
  EXPECT_FALSE(manager->timedOut());
}

}  // namespace
}  // namespace kerb::test
