// `kerbside demo` as a player runs it: a fresh data folder gets the first-run defaults, the
// report is the run report plus the demo's outcome, progress carries over to the next run, and
// bad arguments are refused with a message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/base/Json.h"
#include "engine/core/Reflection.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

using test::RunKerbside;

class DemoCommandTest : public ::testing::Test {
 protected:
  test::TempDir temp{"demo"};
  const std::filesystem::path dir = temp / "data";  // not made yet: the game makes it
};

TEST_F(DemoCommandTest, ParksTheCarOnAFreshFolderAndReports) {
  std::string report = (dir / "report.json").string();
  test::ProcessOutput o = RunKerbside("demo --headless --vehicle car --data-dir " + dir.string() + " --report " + report);
  ASSERT_EQ(o.status, 0) << o.text;
  EXPECT_NE(o.text.find("car level 0 (MainLevel) finished"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("0 hits; coins 1400 -> 1403"), std::string::npos) << o.text;
  Json r = Json::parse(test::ReadText(report), nullptr, false);
  ASSERT_FALSE(r.is_discarded()) << "no report in " << report;
  EXPECT_EQ(r["scene"], "MainLevel");
  for (const char* key : {"frames", "time", "log", "store", "components"}) EXPECT_TRUE(r.contains(key)) << key;
  EXPECT_EQ(r["demo"]["finished"], true);
  EXPECT_EQ(r["demo"]["hits"], 0);
  EXPECT_GT(r["demo"]["seconds"].get<double>(), 4.0);
  EXPECT_LE(r["demo"]["seconds"].get<double>(), r["time"].get<double>());
  EXPECT_EQ(r["store"]["FirstRun"], 3);
  EXPECT_EQ(r["store"]["Coins"], 1403);
  EXPECT_EQ(r["store"]["CarLevelNum"], 2);
  EXPECT_EQ(r["components"]["ParkingAutopilot"], 1);

  // A second run keeps the progress: no first-run reset, the coins add up.
  o = RunKerbside("demo --headless --vehicle car --level 0 --data-dir " + dir.string() + " --report -");
  ASSERT_EQ(o.status, 0) << o.text;
  EXPECT_NE(o.text.find("coins 1403 -> 1406"), std::string::npos) << o.text;
}

// The car's third layout is reached only by a long search (about 340,000 steps in the city's
// lot); the search's budget had fallen below it and the demo gave up at once.
TEST_F(DemoCommandTest, ParksTheCarOnItsThirdLayoutToo) {
  test::ProcessOutput o = RunKerbside("demo --headless --vehicle car --level 2 --data-dir " + dir.string());
  ASSERT_EQ(o.status, 0) << o.text;
  EXPECT_NE(o.text.find("car level 2 (MainLevel) finished"), std::string::npos) << o.text;
  EXPECT_NE(o.text.find("0 hits"), std::string::npos) << o.text;
}

TEST_F(DemoCommandTest, RefusesBadArguments) {
  struct Case {
    const char* args;
    const char* message;
  };
  const Case cases[] = {
      {"demo --vehicle plane", "--vehicle"},
      {"demo --vehicle bus --level 7", "the bus levels are 0 to 1"},
      {"demo --level -1", "--level"},
      {"demo --seconds 0", "--seconds"},
      {"demo --window --headless", "--headless"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    test::ProcessOutput o = RunKerbside(std::string(c.args) + " --data-dir " + dir.string());
    EXPECT_NE(o.status, 0) << c.args;
    EXPECT_NE(o.text.find(c.message), std::string::npos) << c.args << "\n" << o.text;
  }
  // A refused level leaves the stored one alone.
  test::ProcessOutput o = RunKerbside("store get BusLevelID --data-dir " + dir.string());
  EXPECT_EQ(o.status, 0) << o.text;
  EXPECT_EQ(o.text.find('7'), std::string::npos) << o.text;
}

TEST_F(DemoCommandTest, TheSameRunGivesTheSameReport) {
  std::string reports[2];
  for (int i = 0; i < 2; ++i) {
    std::filesystem::path d = dir / std::to_string(i);
    test::ProcessOutput o = RunKerbside("demo --headless --vehicle bus --seed 5 --data-dir " + d.string() + " --report " +
                           (d / "r.json").string());
    EXPECT_EQ(o.status, 0) << o.text;
    reports[i] = test::ReadText(d / "r.json");
  }
  EXPECT_GT(reports[0].size(), 1000u);
  EXPECT_EQ(reports[0], reports[1]);
}

}  // namespace
}  // namespace kerb
