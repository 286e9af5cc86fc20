// `kerbside replay` as a player runs it: the demo's best run plays back to the demo's finish,
// twice to the same report, without touching the data folder; damaged, truncated and foreign
// files are refused with their reason and left in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "engine/base/Json.h"
#include "engine/core/Reflection.h"
#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

using test::RunKerbside;

using test::ReadText;

// Runs the game as a separate process and judges it by exit status, printed text and the files it
// leaves. Both tests first let the headless demo drive the car, because that run creates the data
// folder and saves the replay file they need. One test then replays that file twice and compares
// reports and stored progress. The other derives broken variants from it and expects each to be
// refused with its own message.
class ReplayCommandTest : public ::testing::Test {
 protected:
  test::TempDir temp{"replaycmd"};
  // Initialised from `temp`, so it must stay declared after it: members are built in declaration
  // order.
  const std::filesystem::path dir = temp / "data";  // not made yet: the game makes it
};

TEST_F(ReplayCommandTest, TheDemosBestRunReplaysToTheDemosFinish) {
  const std::string demoReport = (dir / "demo.json").string();
  test::ProcessOutput o = RunKerbside("demo --headless --vehicle car --data-dir " + dir.string() + " --report " + demoReport);
  ASSERT_EQ(o.status, 0) << o.text;
  const std::filesystem::path file = dir / "replays" / "car-level0.json";
  ASSERT_TRUE(std::filesystem::exists(file)) << o.text;
  Json demo = Json::parse(ReadText(demoReport));
  // Taken after the demo has written its progress and before the first replay, so any later
  // difference comes from the replays.
  const std::string storeBefore = ReadText(dir / "progress.db");

  test::ProcessOutput first = RunKerbside("replay " + file.string() + " --data-dir " + dir.string() + " --report " + (dir / "r1.json").string());
  ASSERT_EQ(first.status, 0) << first.text;
  EXPECT_NE(first.text.find("Replay: car level 0 (MainLevel, CarSedan) finished"), std::string::npos) << first.text;
  // Unlike the first call, this one names no data folder. The reports must still match byte for
  // byte, so nothing in them may depend on that option.
  test::ProcessOutput second = RunKerbside("replay " + file.string() + " --report " + (dir / "r2.json").string());
  ASSERT_EQ(second.status, 0) << second.text;
  const std::string r1 = ReadText(dir / "r1.json");
  EXPECT_EQ(r1, ReadText(dir / "r2.json"));
  Json r = Json::parse(r1);
  // Compared for exact equality, with no tolerance even for the seconds: a replay that drifts by
  // one frame's time fails here.
  EXPECT_EQ(r["replay"]["finished"], demo["demo"]["finished"]);
  EXPECT_EQ(r["replay"]["hits"], demo["demo"]["hits"]);
  EXPECT_EQ(r["replay"]["seconds"], demo["demo"]["seconds"]);
  for (const char* key : {"scene", "frames", "time", "log", "store", "components"}) EXPECT_TRUE(r.contains(key)) << key;
  // The player's progress is as the demo left it; no second replay file appeared.
  EXPECT_EQ(ReadText(dir / "progress.db"), storeBefore);
  // A default-constructed directory_iterator is the end, so the distance counts every entry, and a
  // leftover temporary file would fail this as well.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "replays"), std::filesystem::directory_iterator()), 1);
}

TEST_F(ReplayCommandTest, RefusesDamagedTruncatedAndForeignFilesAndLeavesThemInPlace) {
  test::ProcessOutput o = RunKerbside("demo --headless --vehicle car --data-dir " + dir.string());
  ASSERT_EQ(o.status, 0) << o.text;
  const std::string good = ReadText(dir / "replays" / "car-level0.json");
  ASSERT_FALSE(good.empty());
  const Json j = Json::parse(good);
  // Works on a copy, so `j` stays the good run and edits never add up from case to case.
  auto edited = [&](const std::function<void(Json&)>& change) {
    Json copy = j;
    change(copy);
    return copy.dump();
  };
  struct Case {
    const char* name;
    std::string text;
    // Only a fragment of the expected message, searched for anywhere in the output.
    const char* reason;
  };
  // The edited cases start from a playable run, so the one change must cause the refusal. An op is
  // an array with its name at index 1 and its argument at 2. Deltas are pairs of frame count and
  // time: [10, 0.0166] leaves 10 frames, so the demo's later ops fall outside. The large numbers
  // test conversion: 1e300 is beyond a float's maximum of about 3.4e38, and 18446744073709551615
  // is 2^64 - 1, too big for a signed 64-bit count.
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
      // A remainder of a trillion seconds would make the first frame step physics for ever.
      {"clock far out", edited([](Json& x) { x["clock"][2] = 1e12; }), "\"clock\" holds a time outside"},
      {"number no float holds", edited([](Json& x) { x["ops"][0][2] = 1e300; }), "argument is not a number a float holds"},
      {"frame count past any run", edited([](Json& x) { x["deltas"][0][0] = 18446744073709551615ull; }),
       "a frame count is not a whole number"},
      {"layout too big for a number", edited([](Json& x) { x["layout"] = 1e30; }), "\"layout\" is not a whole number"},
      {"scene outside the content", edited([](Json& x) { x["scene"] = "../scenes/MainLevel"; }), "plain names"},
      {"store not an object", edited([](Json& x) { x["store"] = Json::array({1, 2}); }), "\"store\" must be an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / "bad.json";
    // The same file is rewritten for each case. The folder already exists because the demo ran
    // first.
    test::WriteText(file, c.text);
    test::ProcessOutput r = RunKerbside("replay " + file.string() + " --report -");
    EXPECT_EQ(r.status, 1) << r.text;
    EXPECT_NE(r.text.find("replay refused"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find(c.reason), std::string::npos) << r.text;
    // A refused file is neither rewritten, renamed nor removed, whereas a level run that finds an
    // unplayable best run moves it aside.
    EXPECT_EQ(ReadText(file), c.text);
  }
  // The folder exists and only the file is absent, which gives a different message from a file
  // that was read and then refused.
  test::ProcessOutput missing = RunKerbside("replay " + (dir / "none.json").string());
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.text.find("cannot be read"), std::string::npos) << missing.text;
}

}  // namespace
}  // namespace kerb
