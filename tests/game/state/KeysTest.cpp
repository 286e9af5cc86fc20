// The key composer, the per-type key selection and the yes value.
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "game/state/Keys.h"

namespace kerb {
namespace {

// Compares the strings the key functions return with keys written out in full, so a mistake in the
// composer cannot hide in the expected value. An empty string is the answer when no key can be
// made, whether from a negative index or from a type outside the enumeration. The tests depend on
// no order among themselves; the one that reads the log clears it first.
TEST(KeysTest, JoinConcatenatesWordsAndDecimalIndices) {
  struct Case {
    std::string got, want;
  };
  const std::vector<Case> cases = {
      {Keys::Join("CarMinutes", 10), "CarMinutes10"},
      {Keys::Join("CarMinutes", 3), "CarMinutes3"},  // no leading zero
      {Keys::Join("CarSeconds", 0), "CarSeconds0"},
      {Keys::Join("Car", 1), "Car1"},
      {Keys::RingKey(12, 2), "12Ring2"},
      {Keys::RingKey(0, 0), "0Ring0"},
      {Keys::RingIdKey(1), "1RingID"},
      {Keys::Join("BusColor", 123456), "BusColor123456"},
      {Keys::Join("FirstRun"), "FirstRun"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(KeysTest, NegativeIndexGivesNoKeyAndIsLogged) {
  // Cleared so that the warning found below comes from these three calls.
  Log::Clear();
  EXPECT_EQ(Keys::Join("CarMinutes", -1), "");
  EXPECT_EQ(Keys::RingKey(-3, 0), "");
  // The type is valid here, so the empty key comes from the index alone.
  EXPECT_EQ(Keys::MinutesKey(VehicleType::Car, -2), "");
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "negative index"));
}

TEST(KeysTest, PerTypeKeysComeFromTheTypesOwnLiterals) {
  struct Case {
    VehicleType type;
    const char* owned1;
    const char* id;
    const char* color4;
    const char* levelNum;
    const char* levelId;
    const char* minutes10;
    const char* seconds10;
  };
  const std::vector<Case> cases = {
      {VehicleType::Car, "Car1", "CarID", "CarColor4", "CarLevelNum", "CarLevelID", "CarMinutes10",
       "CarSeconds10"},
      {VehicleType::Bus, "Bus1", "BusID", "BusColor4", "BusLevelNum", "BusLevelID", "BusMinutes10",
       "BusSeconds10"},
      {VehicleType::Truck, "Truck1", "TruckID", "TruckColor4", "TruckLevelNum", "TruckLevelID",
       "TruckMinutes10", "TruckSeconds10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A known type has an entry of its own, where the test below expects null.
    EXPECT_NE(Keys::For(c.type), nullptr);
    EXPECT_EQ(Keys::OwnedKey(c.type, 1), c.owned1);
    EXPECT_EQ(Keys::IdKey(c.type), c.id);
    EXPECT_EQ(Keys::ColorKey(c.type, 4), c.color4);
    EXPECT_EQ(Keys::LevelNumKey(c.type), c.levelNum);
    EXPECT_EQ(Keys::LevelIdKey(c.type), c.levelId);
    EXPECT_EQ(Keys::MinutesKey(c.type, 10), c.minutes10);
    EXPECT_EQ(Keys::SecondsKey(c.type, 10), c.seconds10);
  }
}

TEST(KeysTest, TypeOutsideTheEnumerationSelectsNothing) {
  // Car to Truck are 0 to 2, so -1 and 3 lie just outside either end.
  for (int raw : {-1, 3, 7, 1000}) {
    const auto type = static_cast<VehicleType>(raw);
    SCOPED_TRACE(raw);
    EXPECT_EQ(Keys::For(type), nullptr);
    // Index 0 is allowed, as 0Ring0 above shows, so the empty key is due to the type.
    EXPECT_EQ(Keys::OwnedKey(type, 0), "");
    EXPECT_EQ(Keys::IdKey(type), "");
    EXPECT_EQ(Keys::ColorKey(type, 0), "");
    EXPECT_EQ(Keys::LevelNumKey(type), "");
    EXPECT_EQ(Keys::LevelIdKey(type), "");
    EXPECT_EQ(Keys::MinutesKey(type, 0), "");
    EXPECT_EQ(Keys::SecondsKey(type, 0), "");
  }
}

TEST(KeysTest, OnlyThreeIsYes) {
  struct Case {
    int value;
    bool yes;
  };
  // 2 and 4 are the neighbours of 3, and -3 shows that the sign counts.
  for (const Case& c : std::vector<Case>{{3, true}, {0, false}, {1, false}, {2, false}, {4, false}, {-3, false}})
    EXPECT_EQ(Keys::IsYes(c.value), c.yes) << c.value;
}

TEST(KeysTest, VehicleTypeNamesAndValues) {
  // The out-of-range test above relies on these numbers: a fourth type with value 3 would make its
  // case 3 valid.
  EXPECT_EQ(static_cast<int>(VehicleType::Car), 0);
  EXPECT_EQ(static_cast<int>(VehicleType::Bus), 1);
  EXPECT_EQ(static_cast<int>(VehicleType::Truck), 2);
  EXPECT_EQ(EnumName(VehicleType::Bus), "Bus");
  EXPECT_EQ(EnumName(VehicleType::Truck), "Truck");
}

}  // namespace
}  // namespace kerb
