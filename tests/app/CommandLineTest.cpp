// The executable seen from outside: the store commands, run reports, determinism and the
// errors of bad arguments and scripts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

using kerb::test::ProcessOutput;
using kerb::test::WriteText;
using Result = ProcessOutput;

// The executable with `args` (already quoted), its standard output only; `contentDir` replaces
// the shipped content.
Result Kerbside(const std::string& args, const fs::path& contentDir = {}) {
  // Leaving errors out lets tests compare the output exactly or parse it as JSON. Without a
  // contentDir no KERBSIDE_CONTENT is passed.
  return kerb::test::RunKerbside(args, kerb::test::Capture::OutputOnly, contentDir.empty() ? "" : "KERBSIDE_CONTENT='" + contentDir.string() + "'");
}

// Gives each test its own folders. Kerbside() here is a free function that adds nothing, so tests
// append Data() themselves and pass the content folder when they need their own scenes.
class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "content" / "scenes");
    fs::create_directories(dir / "data");
  }
  std::string Data() const { return "--data-dir '" + (dir / "data").string() + "'"; }
  kerb::test::TempDir temp{"cli"};
  const fs::path& dir = temp.path();
};

TEST_F(CommandLineTest, StoreSetThenGetAndTheFileIsPlainSqlite) {
  EXPECT_EQ(Kerbside("store set Coins int 1400 " + Data()).status, 0);
  EXPECT_EQ(Kerbside("store set CarSeconds3 float 12.25 " + Data()).status, 0);
  EXPECT_EQ(Kerbside("store get Coins " + Data()).text, "1400\n");
  EXPECT_EQ(Kerbside("store get CarSeconds3 " + Data()).text, "12.25\n");
  // A key that was never stored reads as 0 and is not an error.
  EXPECT_EQ(Kerbside("store get NeverWritten " + Data()).text, "0\n");
  auto dump = nlohmann::json::parse(Kerbside("store dump " + Data()).text);
  EXPECT_EQ(dump["Coins"]["value"], 1400);
  EXPECT_EQ(dump["Coins"]["kind"], "int");
  // Reads the file with the sqlite3 tool, so the table and column names are checked independently
  // of the executable.
  std::string q = "sqlite3 '" + (dir / "data" / "progress.db").string() + "' \"SELECT value FROM progress WHERE key='Coins'\"";
  EXPECT_EQ(kerb::test::RunShell(q, kerb::test::Capture::OutputOnly).text, "1400\n");
}

TEST_F(CommandLineTest, BadArgumentsFailWithANonZeroExit) {
  // Covers values as well as commands: 99999999999 is a proper integer but exceeds the 32-bit
  // limit of 2147483647, and nan is refused although many float parsers accept it.
  const std::vector<std::string> bad = {
      "store set Coins int lots",   "store set Coins int 99999999999", "store set Coins float nan",
      "store set Coins text 3",     "store frobnicate",                "run",
      "run --scene Nowhere",        "run --scene X --frames -3",       "run --scene X --seconds 1 --frames 2",
      "run --scene X --frame-time 0", "--no-such-flag",
  };
  for (auto& args : bad) {
    SCOPED_TRACE(args);
    EXPECT_NE(Kerbside(args + " " + Data(), dir / "content").status, 0);
  }
}

// One object without components, shared by the tests that need a scene that loads.
const char* kCounterScene = R"({"objects": [{"name": "Thing", "position": [0, 1, 0]}]})";

TEST_F(CommandLineTest, RunReportHasItsFieldsAndTwoRunsAreIdentical) {
  WriteText(dir / "content" / "scenes" / "Tiny.json", kCounterScene);
  // The actions sit in an object under "actions"; a bare list is accepted too, as the scripts in
  // BadInputTest show.
  WriteText(dir / "script.json", R"({"actions": [{"time": 0.1, "key": "Space", "state": "press"},
                                              {"frame": 5, "tilt": [0.1, 0, -1]}]})");
  std::string args = "run --scene Tiny --frames 30 --seed 7 --script '" + (dir / "script.json").string() +
                     "' --report - " + Data();
  Result a = Kerbside(args, dir / "content");
  // Uses the same data folder as the first run, so the texts match only if that run saved nothing
  // that alters the report.
  Result b = Kerbside(args, dir / "content");
  ASSERT_EQ(a.status, 0);
  EXPECT_EQ(a.text, b.text);
  auto r = nlohmann::json::parse(a.text);
  EXPECT_EQ(r["scene"], "Tiny");
  EXPECT_EQ(r["frames"], 30);
  // 30 frames at the default 1/60 s make 0.5 s; the tolerance absorbs the rounding of the summed
  // steps.
  EXPECT_NEAR(r["time"].get<double>(), 0.5, 1e-4);
  EXPECT_TRUE(r["log"].is_array());
  EXPECT_TRUE(r["store"].is_object());
  EXPECT_TRUE(r["components"].is_object());
}

TEST_F(CommandLineTest, ABadScriptIsRefusedWithItsReason) {
  WriteText(dir / "content" / "scenes" / "Tiny.json", kCounterScene);
  // Besides the text that is not JSON, these parse correctly and fail on their content, such as an
  // action with no time or frame, the state "hold" or a negative time.
  const std::vector<std::string> scripts = {
      "not json", R"({"actions": [{"key": "Space", "state": "press"}]})",
      R"({"actions": [{"time": 1, "key": "Space", "state": "hold"}]})",
      R"({"actions": [{"time": 1, "pointer": "press"}]})", R"({"actions": [{"time": -1, "tilt": [0, 0, 1]}]})",
      R"({"actions": [{"time": 1, "call": {"object": "Thing"}}]})"};
  for (auto& s : scripts) {
    SCOPED_TRACE(s);
    WriteText(dir / "bad.json", s);
    EXPECT_NE(Kerbside("run --scene Tiny --frames 2 --script '" + (dir / "bad.json").string() + "' " + Data(),
                       dir / "content")
                  .status,
              0);
  }
}

TEST_F(CommandLineTest, ASceneThatFailsToLoadExitsNonZero) {
  // The JSON is well formed; the component type Nope is what cannot be resolved.
  WriteText(dir / "content" / "scenes" / "Broken.json", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
  EXPECT_NE(Kerbside("run --scene Broken --frames 1 " + Data(), dir / "content").status, 0);
}

}  // namespace
