// `kerbside replay` as a player runs it: the demo's best run plays back to the demo's finish,
// twice to the same report, without touching the data folder; damaged, truncated and foreign
// files are refused with their reason and left in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/base/Json.h"
#include "engine/core/Reflection.h"
#include "tests/support/KerbsideProcess.h"

namespace kerb {
namespace {

using test::RunKerbside;

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReplayCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("kerbside-replaycmd-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(ReplayCommandTest, TheDemosBestRunReplaysToTheDemosFinish) {
  const std::string demoReport = (dir / "demo.json").string();
  test::ProcessOutput o = RunKerbside("demo --headless --vehicle car --data-dir " + dir.string() + " --report " + demoReport);
  ASSERT_EQ(o.status, 0) << o.text;
  const std::filesystem::path file = dir / "replays" / "car-level0.json";
  ASSERT_TRUE(std::filesystem::exists(file)) << o.text;
  Json demo = Json::parse(ReadAll(demoReport));
  const std::string storeBefore = ReadAll(dir / "progress.db");

  test::ProcessOutput first = RunKerbside("replay " + file.string() + " --data-dir " + dir.string() + " --report " + (dir / "r1.json").string());
  ASSERT_EQ(first.status, 0) << first.text;
  EXPECT_NE(first.text.find("Replay: car level 0 (MainLevel, CarSedan) finished"), std::string::npos) << first.text;
  test::ProcessOutput second = RunKerbside("replay " + file.string() + " --report " + (dir / "r2.json").string());
  ASSERT_EQ(second.status, 0) << second.text;
  const std::string r1 = ReadAll(dir / "r1.json");
  EXPECT_EQ(r1, ReadAll(dir / "r2.json"));
  Json r = Json::parse(r1);
  EXPECT_EQ(r["replay"]["finished"], demo["demo"]["finished"]);
  EXPECT_EQ(r["replay"]["hits"], demo["demo"]["hits"]);
  EXPECT_EQ(r["replay"]["seconds"], demo["demo"]["seconds"]);
  for (const char* key : {"scene", "frames", "time", "log", "store", "components"}) EXPECT_TRUE(r.contains(key)) << key;
  // The player's progress is as the demo left it; no second replay file appeared.
  EXPECT_EQ(ReadAll(dir / "progress.db"), storeBefore);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "replays"), std::filesystem::directory_iterator()), 1);
}

TEST_F(ReplayCommandTest, RefusesDamagedTruncatedAndForeignFilesAndLeavesThemInPlace) {
  test::ProcessOutput o = RunKerbside("demo --headless --vehicle car --data-dir " + dir.string());
  ASSERT_EQ(o.status, 0) << o.text;
  const std::string good = ReadAll(dir / "replays" / "car-level0.json");
  ASSERT_FALSE(good.empty());
  const Json j = Json::parse(good);
  auto edited = [&](const std::function<void(Json&)>& change) {
    Json copy = j;
    change(copy);
    return copy.dump();
  };
  struct Case {
    const char* name;
    std::string text;
    const char* reason;
  };
  const Case cases[] = {
      {"truncated", good.substr(0, good.size() / 2), "damaged or truncated"},
      {"not json", "hello", "damaged or truncated"},
      {"not a replay", "{\"scene\": \"MainLevel\"}", "not a replay"},
      {"newer format", edited([](Json& x) { x["version"] = 7; }), "format version 7"},
      {"ops past the end", edited([](Json& x) { x["deltas"] = Json::array({Json::array({10, 0.0166})}); }),
       "outside the run's 10 frames"},
      {"other build's scene", edited([](Json& x) { x["sceneHash"] = "0000000000000000"; }),
       "level scene \"MainLevel\" of this build differs"},
      {"unknown scene", edited([](Json& x) { x["scene"] = "MoonLevel"; }), "\"MoonLevel\" is not in this build"},
      {"other vehicle set", edited([](Json& x) { x["vehicle"] = "CarLimousine"; }),
       "vehicle \"CarLimousine\" is not in this build's vehicle set"},
      {"other vehicle build", edited([](Json& x) { x["vehicleHash"] = "0000000000000001"; }),
       "vehicle \"CarSedan\" of this build differs"},
      {"layout out of range", edited([](Json& x) { x["layout"] = 9; }), "layout 9 is not one of"},
      {"unknown operation", edited([](Json& x) { x["ops"][0][1] = "Teleport"; }), "\"Teleport\" is not a driver control"},
      {"missing field", edited([](Json& x) { x.erase("finish"); }), "missing or of the wrong kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / "bad.json";
    { std::ofstream(file, std::ios::binary) << c.text; }
    test::ProcessOutput r = RunKerbside("replay " + file.string() + " --report -");
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_NE(r.text.find("replay refused"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(c.reason), std::string::npos) << r.text;
    EXPECT_EQ(ReadAll(file), c.text);
  }
  test::ProcessOutput missing = RunKerbside("replay " + (dir / "none.json").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.text.find("cannot be read"), std::string::npos) << missing.text;
}

}  // namespace
}  // namespace kerb
