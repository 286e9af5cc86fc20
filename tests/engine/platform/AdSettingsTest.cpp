// The simulated ad networks' settings file: what it sets, and that a bad one is said and
// replaced by the defaults.
#include "engine/platform/AdSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/base/Log.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

namespace fs = std::filesystem;

// The two networks are given different fields, so a value stored under the wrong one shows:
// "first" loads in 0.25 s while "second", which does not mention loadSeconds, must still have 1.0.
// The "comment" key has to pass as well, although other unknown keys are refused.
TEST(AdSettingsTest, EveryFieldIsRead) {
  Result<AdSettings> read = ParseAdSettings(R"({
    "comment": "slow first network, failing second",
    "first": {"loadSeconds": 0.25, "videoEnd": "skipped", "videoSeconds": 3, "skipAfterSeconds": 1.5,
              "interstitialSeconds": 0},
    "second": {"loadFails": true, "failMessage": "Offline", "videoEnd": "failed"},
    "testIds": {"app": "a", "banner": "b", "interstitial": "i", "rewarded": "r"}})");
  ASSERT_TRUE(read.ok()) << read.error();
  const AdSettings& s = read.value();
  EXPECT_DOUBLE_EQ(s.first.loadSeconds, 0.25);
  EXPECT_EQ(s.first.videoEnd, VideoEnd::Skipped);
  EXPECT_DOUBLE_EQ(s.first.videoSeconds, 3);
  EXPECT_DOUBLE_EQ(s.first.skipAfterSeconds, 1.5);
  // Zero is a legal duration; only below zero is refused, as the next test checks with -1.
  EXPECT_DOUBLE_EQ(s.first.interstitialSeconds, 0);
  EXPECT_FALSE(s.first.loadFails);
  EXPECT_TRUE(s.second.loadFails);
  EXPECT_EQ(s.second.failMessage, "Offline");
  EXPECT_EQ(s.second.videoEnd, VideoEnd::Failed);
  EXPECT_DOUBLE_EQ(s.second.loadSeconds, 1.0) << "unset fields keep their defaults";
  EXPECT_EQ(s.testIds.app, "a");
  EXPECT_EQ(s.testIds.rewarded, "r");
}

TEST(AdSettingsTest, BadSettingsAreRefusedWithTheField) {
  struct Case {
    const char* text;
    // A piece of text the error must contain, so the message leads the player to the field at
    // fault.
    const char* says;
  };
  for (const Case& c : std::vector<Case>{
           {"[1, 2]", "object"},
           {"{\"first\": {\"loadSeconds\": -1}}", "loadSeconds"},
           {"{\"first\": {\"videoSeconds\": \"long\"}}", "videoSeconds"},
           {"{\"second\": {\"videoEnd\": \"maybe\"}}", "videoEnd"},
           {"{\"second\": {\"loadFails\": 1}}", "loadFails"},
           {"{\"first\": {\"loadSecond\": 1}}", "loadSecond"},
           {"{\"third\": {}}", "third"},
           {"{\"testIds\": {\"app\": 7}}", "app"},
           {"{\"first\": ", "JSON"},
       }) {
    SCOPED_TRACE(c.text);
    Result<AdSettings> r = ParseAdSettings(c.text);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.says), std::string::npos) << r.error();
  }
  // The file is the player's to write: nesting deep enough to exhaust the stack is refused.
  const std::string deep = "{\"first\": " + std::string(100000, '[') + std::string(100000, ']') + "}";
  // The brackets balance, so the depth alone makes this text hard to parse, and the message proves
  // that the depth check refused it rather than the wrong type of "first".
  EXPECT_NE(ParseAdSettings(deep).error().find("nested deeper"), std::string::npos);
}

TEST(AdSettingsTest, MissingFileGivesDefaultsQuietlyABadOneSaysSo) {
  const test::TempDir dir("adsettings");
  // The log is shared by the whole process, so lines left by earlier tests would spoil the count
  // below.
  Log::Clear();
  AdSettings missing = LoadAdSettings(dir / "ad-networks.json");
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0);
  EXPECT_DOUBLE_EQ(missing.first.loadSeconds, AdSettings{}.first.loadSeconds);

  // The second network's 9 is valid by itself. It is there to show that one bad field discards the
  // whole file: the result must be the default 1.0, not 9.
  test::WriteText(dir / "ad-networks.json", R"({"first": {"videoEnd": "sometimes"}, "second": {"loadSeconds": 9}})");
  AdSettings bad = LoadAdSettings(dir / "ad-networks.json");
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "ad-networks.json"));
  EXPECT_TRUE(Log::Contains(LogLevel::Warning, "defaults"));
  EXPECT_DOUBLE_EQ(bad.second.loadSeconds, 1.0) << "nothing of a bad file is taken";

  // The same 9 without the bad field is taken, so the 1.0 above came from the refusal and not from
  // the value.
  test::WriteText(dir / "ad-networks.json", R"({"second": {"loadSeconds": 9}})");
  EXPECT_DOUBLE_EQ(LoadAdSettings(dir / "ad-networks.json").second.loadSeconds, 9);
}

}  // namespace
}  // namespace kerb
