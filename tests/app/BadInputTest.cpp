// Hostile input seen from outside the executable: scene and template files, input scripts,
// command-line values and stored keys that once crashed, aborted or were taken silently.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

using Result = kerb::test::ProcessOutput;  // standard output and error together
using kerb::test::RunShell;
using kerb::test::WriteText;

// Runs the built executable through a shell on small JSON files and checks its exit status and the
// text it prints. The fixture gives each test its own content and data folders; a test writes
// scenes, templates or a script there, calls Kerbside() and looks for the expected message.
// Standard output and errors arrive as one text, so tests that want a JSON report parse the whole
// text, skip to its opening brace or have it written to a file. The install test at the end stands
// apart from the fixture and works on an installed copy.
class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "content" / "scenes");
    fs::create_directories(dir / "content" / "templates");
    fs::create_directories(dir / "data");
  }
  // `kerbside ARGS` on the test's own content and data folders.
  Result Kerbside(const std::string& args) {
    // The arguments go to a shell as they stand, so callers quote paths themselves. The data
    // folder is added here, which is why tests that need another --data-dir build their command by
    // hand.
    return kerb::test::RunKerbside(args + " --data-dir '" + (dir / "data").string() + "'", kerb::test::Capture::OutputAndErrors,
                                   "KERBSIDE_CONTENT='" + (dir / "content").string() + "'");
  }
  // Must stay declared before dir: members are initialised in declaration order, and dir is bound
  // to this object's path.
  kerb::test::TempDir temp{"bad"};
  const fs::path& dir = temp.path();
};

// Builds nested text by repeating the opening part, adding the middle once and repeating the
// closing part: Nested(2, "[", "", "]") gives "[[]]". The result is balanced whenever open and
// close match.
std::string Nested(int depth, const std::string& open, const std::string& inner, const std::string& close) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += open;
  s += inner;
  for (int i = 0; i < depth; ++i) s += close;
  return s;
}

// Each bad scene is refused at load with a message naming the file and what is wrong, and the
// run ends with a non-zero exit instead of a crash or a silently changed value.
TEST_F(BadInputTest, BadScenesAreRefusedWithTheFileAndFieldNamed) {
  struct Case {
    const char* what;
    std::string scene;
    std::string expected;  // in the message
  };
  // Well-formed JSON whose one fault is its depth. Each of the 20,000 levels opens an object and
  // its children array, and the innermost child is an empty object.
  const std::string deep = "{\"objects\": [" + Nested(20000, "{\"name\": \"x\", \"children\": [", "{}", "]}") + "]}";
  // The large numbers are picked to look harmless if narrowed. 4294967304 is 2^32 + 8, so cutting
  // it to 32 bits would give the valid layer 8, and 4294967396 would turn into a score of 100.
  // 1e300 fits a double but not a float, whose largest value is about 3.4e38, so it must be caught
  // before it becomes infinity.
  const Case cases[] = {
      {"template naming itself through a field", R"({"objects": [{"name": "A", "template": "Loop"}]})",
       "field 'HitParticle': template 'Loop' refers to itself"},
      {"two templates naming each other", R"({"objects": [{"name": "A", "template": "PingA"}]})",
       "refers to itself"},
      {"children 20,000 deep", deep, "nested deeper than 256 levels"},
      {"position past a float", R"({"objects": [{"name": "A", "position": [0, 1e300, 0]}]})",
       "object 'A': expected a position [x, y, z], element 1 (1e+300) is too large"},
      {"scale past a float", R"({"objects": [{"name": "A", "scale": [1e300, 1, 1]}]})", "is too large"},
      {"gravity past a float", R"({"physics": {"gravity": [0, -1e300, 0]}})", "section 'physics': gravity"},
      {"light type 99", R"({"objects": [{"name": "L", "components": [{"type": "Light", "fields": {"type": 99}}]}]})",
       "component 'Light', field 'type': the value 99 is not one of: Directional = 0"},
      {"trigger type 5",
       R"({"objects": [{"name": "T", "components": [{"type": "TriggerFrontBack", "fields": {"triggerType": 5}}]}]})",
       "field 'triggerType': the value 5 is not one of"},
      {"wrap mode 99", R"({"objects": [{"name": "W", "components": [{"type": "Animation", "fields": {"wrapMode": 99}}]}]})",
       "field 'wrapMode': the value 99 is not one of"},
      {"vehicle type 99",
       R"({"objects": [{"name": "V", "components": [{"type": "Success", "fields": {"vehicleType": 99}}]}]})",
       "field 'vehicleType': the value 99 is not one of: Car = 0, Bus = 1, Truck = 2"},
      {"layer 2^32+8", R"({"objects": [{"name": "A", "layer": 4294967304}]})", "object 'A': unknown layer 4294967304"},
      {"scene layer index 2^32+8", R"({"layers": {"Road": 4294967304}})", "layer 'Road' needs an index from 0 to 31"},
      {"integer past its type",
       R"({"objects": [{"name": "P", "components": [{"type": "ParkingManager", "fields": {"CollisionScore0": 4294967396}}]}]})",
       "field 'CollisionScore0': the integer 4294967396 is out of range"},
      {"negative box size",
       R"({"objects": [{"name": "B", "components": [{"type": "BoxCollider", "fields": {"size": [1, -2, 1]}}]}]})",
       "component 'BoxCollider': size: a box cannot have a negative size"},
      {"navigation file by absolute path", R"({"navigation": {"file": "/etc/passwd"}})",
       "file: must be a relative path inside the content folder"},
      {"navigation file outside by ..", R"({"navigation": {"file": "../../../etc/passwd"}})",
       "file: must be a relative path inside the content folder"},
  };
  // The shortest cycle: the template's HitParticle field names the template itself, so following
  // the reference without a check would never end.
  WriteText(dir / "content" / "templates" / "Loop.json",
        R"({"name": "Loop", "components": [{"type": "TrafficLaneManager", "fields": {"HitParticle": "Loop"}}]})");
  // PingA and PingB name each other, so comparing a template with its own direct references would
  // not find this cycle; the chain of templates being loaded has to be known.
  WriteText(dir / "content" / "templates" / "PingA.json",
        R"({"name": "PingA", "components": [{"type": "TrafficLaneManager", "fields": {"HitParticle": "PingB"}}]})");
  WriteText(dir / "content" / "templates" / "PingB.json",
        R"({"name": "PingB", "components": [{"type": "TrafficLaneManager", "fields": {"HitParticle": "PingA"}}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file is overwritten for each case, so the message has to name Bad.json whichever
    // fault is being tried.
    WriteText(dir / "content" / "scenes" / "Bad.json", c.scene);
    Result r = Kerbside("run --scene Bad --frames 2");
    // Exactly 1 is asked for, not just any failure: a process ended by a signal normally shows up
    // in the shell as 128 plus the signal number, and that must fail the case.
    EXPECT_EQ(r.status, 1) << r.text.substr(0, 400);
    EXPECT_NE(r.text.find("Bad.json"), std::string::npos) << r.text.substr(0, 400);
    EXPECT_NE(r.text.find(c.expected), std::string::npos) << r.text.substr(0, 400);
  }
}

// Values that are fine must stay fine: named and numbered enums, flag sets, tiny floats.
TEST_F(BadInputTest, GoodEdgeValuesStillLoad) {
  // Each value sits at an edge of what is accepted. 1e-40 is below the smallest normal float but
  // still representable, 3.4e38 is just under the largest float, 31 is the last layer index, and a
  // box side of 0 is allowed where a negative one is not. The constraints value 6 is binary 110,
  // two flags at once, so it must not be checked against a list of single values.
  WriteText(dir / "content" / "scenes" / "Good.json", R"({"objects": [
    {"name": "L", "position": [1e-40, 3.4e38, -3.4e38], "layer": 31,
     "components": [{"type": "Light", "fields": {"type": 2}}, {"type": "BoxCollider", "fields": {"size": [0, 1, 2]}}]},
    {"name": "R", "components": [{"type": "RigidBody", "fields": {"constraints": 6}}]}]})");
  Result r = Kerbside("run --scene Good --frames 1");
  EXPECT_EQ(r.status, 0) << r.text.substr(0, 400);
}

TEST_F(BadInputTest, BadInputScriptsAreRefusedBeforeTheRun) {
  struct Case {
    const char* what;
    std::string script;
    std::string expected;
  };
  // The last case hides its depth in an extra "comment" value beside a valid key press, so the
  // refusal has to come from the nesting and not from the action's own fields.
  const Case cases[] = {
      {"touch position of texts",
       R"([{"time": 0, "touches": [{"id": 1, "position": ["a", "b"], "phase": "began"}]}])",
       "action 0: each touch needs \"id\", \"position\": [x, y] and \"phase\""},
      {"touch position past a float", R"([{"time": 0, "touches": [{"id": 1, "position": [1e300, 0], "phase": "began"}]}])",
       "action 0: each touch needs"},
      {"unknown key name", R"([{"time": 0, "key": "Hyperdrive", "state": "press"}])",
       "action 0: unknown key name 'Hyperdrive'"},
      {"value nested 200,000 deep", "[{\"time\": 0, \"key\": \"Up\", \"state\": \"press\", \"comment\": " +
                                        Nested(200000, "[", "", "]") + "}]",
       "nested deeper than 256 levels"},
  };
  // A scene that loads without trouble, so a failing run below can be put down to the script.
  WriteText(dir / "content" / "scenes" / "Empty.json", R"({"objects": [{"name": "A"}]})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(dir / "script.json", c.script);
    Result r = Kerbside("run --scene Empty --frames 2 --script '" + (dir / "script.json").string() + "'");
    EXPECT_EQ(r.status, 1) << r.text.substr(0, 400);
    EXPECT_NE(r.text.find(c.expected), std::string::npos) << r.text.substr(0, 400);
  }
  // Pad buttons and the letter keys are key names too.
  WriteText(dir / "script.json", R"([{"time": 0, "key": "Pad A", "state": "press"}, {"frame": 1, "key": "W", "state": "press"}])");
  // The counterpart of the refusals: it guards against a key name check that turns away too much.
  // The two actions also cover both ways of giving the moment, by time and by frame.
  EXPECT_EQ(Kerbside("run --scene Empty --frames 2 --script '" + (dir / "script.json").string() + "'").status, 0);
}

TEST_F(BadInputTest, BadCommandLineValuesGetAMessageAndANonZeroExit) {
  struct Case {
    std::string args;
    std::string expected;
  };
  // The scene must exist, otherwise the run commands below could fail for want of it instead of
  // for the option under test.
  WriteText(dir / "content" / "scenes" / "Empty.json", R"({"objects": [{"name": "A"}]})");
  // 1e18 is a number outside the range, while nan gets a message of its own. The frame count has
  // twenty digits and exceeds 64 bits. /dev/full opens normally on Linux but refuses writes, which
  // stands in for a full disk. The last case asks for a key made of the single byte FF, which no
  // UTF-8 text contains.
  const Case cases[] = {
      {"run --scene Empty --seconds 1e18", "--seconds: Value 1e18 not in range"},
      {"run --scene Empty --seconds nan", "--seconds must be a number of seconds"},
      {"run --scene Empty --frames 99999999999999999999", "--frames"},
      {"run --scene Empty --frames 1 --report ''", "--report: must not be empty"},
      {"run --scene Empty --frames 1 --report /dev/full", "writing /dev/full failed"},
      {"store set K float 0x10", "'0x10' is not a finite decimal number"},
      {"store set K float inf", "is not a finite decimal number"},
      {"store set $'\\xff' int 5", "the key must be UTF-8 text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Bash is named explicitly because $'\xff' is its way of writing a raw byte, which a plain sh
    // may not know. The outer double quotes pass the single quotes on untouched, so the inner
    // shell still sees '' as an empty argument.
    Result r = RunShell("bash -c \"KERBSIDE_CONTENT='" + (dir / "content").string() + "' '" + KERBSIDE_BINARY + "' " +
                   c.args + " --data-dir '" + (dir / "data").string() + "'\"");
    EXPECT_NE(r.status, 0) << r.text;
    EXPECT_NE(r.text.find(c.expected), std::string::npos) << r.text;
  }
  // Kept out of the table because the loop adds a valid --data-dir to each command, and here that
  // option's own value is empty.
  Result empty = RunShell(std::string("'") + KERBSIDE_BINARY + "' store dump --data-dir ''");
  EXPECT_NE(empty.status, 0);
  EXPECT_NE(empty.text.find("--data-dir: must not be empty"), std::string::npos) << empty.text;
  // A tiny float is a float, not an error.
  EXPECT_EQ(Kerbside("store set K float 1e-40").status, 0);
  // The nearest float to 1e-40 is slightly smaller, about 9.99995e-41, so the start of the printed
  // digits is compared and not the text 1e-40.
  EXPECT_EQ(Kerbside("store get K").text.substr(0, 6), "9.9999");
}

// A key that is not UTF-8 (written by another tool) no longer aborts dumps and reports.
TEST_F(BadInputTest, KeysThatAreNotUtf8AreReportedWithReplacementCharacters) {
  // Storing an ordinary key first creates the database and its table, which the direct INSERT
  // below relies on.
  ASSERT_EQ(Kerbside("store set Coins int 5").status, 0);
  const fs::path db = dir / "data" / "progress.db";
  // x'ff41' is the byte FF followed by the letter A. SQLite's cast to TEXT does not check the
  // encoding, so this puts in a key that the store command itself refuses.
  ASSERT_EQ(RunShell("sqlite3 '" + db.string() + "' \"INSERT INTO progress VALUES(CAST(x'ff41' AS TEXT), 'int', 7)\"").status, 0);
  Result dump = Kerbside("store dump");
  ASSERT_EQ(dump.status, 0) << dump.text;
  // The whole captured text is parsed, so a warning printed around the dump would also make this
  // test fail.
  nlohmann::json j = nlohmann::json::parse(dump.text);
  // EF BF BD is the replacement character U+FFFD in UTF-8. The literal is split before the A
  // because A is a hex digit and would otherwise be read as part of the \xBD escape.
  EXPECT_EQ(j["\xEF\xBF\xBD" "A"]["value"], 7);
  WriteText(dir / "content" / "scenes" / "Empty.json", R"({"objects": [{"name": "A"}]})");
  Result run = Kerbside("run --scene Empty --frames 1 --report -");
  ASSERT_EQ(run.status, 0) << run.text.substr(0, 300);
  // The report maps a key straight to its value, whereas the dump holds an object with value and
  // kind.
  EXPECT_EQ(nlohmann::json::parse(run.text)["store"]["\xEF\xBF\xBD" "A"], 7);
}

// A data folder on a read-only file system (a bind mount in a private namespace, so that root
// is stopped too): the saved progress is played with, said once, and a write fails loudly.
TEST_F(BadInputTest, AReadOnlyDataFolderKeepsTheSavedProgress) {
  // The progress has to be saved while the folder can still be written.
  ASSERT_EQ(Kerbside("store set Coins int 1455").status, 0);
  ASSERT_EQ(Kerbside("store set CarLevelNum int 2").status, 0);
  const std::string data = (dir / "data").string();
  // A trial run of the same unshare options: where the system does not permit such namespaces, the
  // test is skipped instead of failing.
  if (RunShell("unshare -rm true").status != 0) GTEST_SKIP() << "no private mount namespaces here";
  WriteText(dir / "content" / "scenes" / "Empty.json", R"({"objects": [{"name": "A"}]})");
  // Binds the folder onto itself and then remounts that bind read-only, in two steps because a
  // plain bind keeps the original's options. The mount belongs to the namespace of this one
  // command and vanishes with it, so each call sets it up again and the folder stays writable
  // outside.
  auto readOnly = [&](const std::string& args) {
    return RunShell("unshare -rm sh -c \"mount --bind '" + data + "' '" + data + "' && mount -o remount,bind,ro '" + data +
                 "' '" + data + "' && KERBSIDE_CONTENT='" + (dir / "content").string() + "' '" + KERBSIDE_BINARY + "' " +
                 args + " --data-dir '" + data + "'\"");
  };
  Result get = readOnly("store get Coins");
  EXPECT_EQ(get.status, 0);
  // Searched for and not compared whole, since the warning about the folder is part of the same
  // captured text.
  EXPECT_NE(get.text.find("1455\n"), std::string::npos) << get.text;
  EXPECT_NE(get.text.find("cannot be written"), std::string::npos) << get.text;
  Result set = readOnly("store set Coins int 1");
  EXPECT_EQ(set.status, 1);
  EXPECT_NE(set.text.find("could not be written; nothing was written"), std::string::npos) << set.text;
  // The report goes beside the data folder, not into it, so it can still be written; reading it
  // from a file also keeps the warning out of the JSON.
  Result run = readOnly("run --scene Empty --frames 2 --report '" + (dir / "report.json").string() + "'");
  ASSERT_EQ(run.status, 0) << run.text;
  nlohmann::json report = nlohmann::json::parse(kerb::test::ReadText(dir / "report.json"));
  EXPECT_EQ(report["store"]["Coins"], 1455);
  EXPECT_EQ(report["store"]["CarLevelNum"], 2);
  // Runs outside the mount, so no warning is printed and the text can be compared exactly. It
  // shows that the refused write of 1 left 1455 in place.
  EXPECT_EQ(Kerbside("store get Coins").text, "1455\n") << "nothing changed behind the mount";
}

// A scene that fails to load mid-run leaves the running scene exactly as it was.
TEST_F(BadInputTest, AFailedSceneLoadMidRunKeepsTheRunningScene) {
  // garageName gives the scene that the scripted Exit call is expected to ask for.
  WriteText(dir / "content" / "scenes" / "Start.json", R"({"objects": [
    {"name": "Menu", "components": [{"type": "Success", "fields": {"garageName": "Broken"}}]}]})");
  // Its objects are fine; its physics section is not.
  WriteText(dir / "content" / "scenes" / "Broken.json", R"({"layers": {"Water": 9}, "objects": [
    {"name": "Intruder", "components": [{"type": "Light"}]}], "physics": {"gravity": "down"}})");
  // The call comes at frame 2 of 5, which leaves frames in which the first scene must go on
  // running after the failed load.
  WriteText(dir / "script.json", R"([{"frame": 2, "call": {"object": "Menu", "component": "Success", "operation": "Exit"}}])");
  Result r = Kerbside("run --scene Start --frames 5 --report - --script '" + (dir / "script.json").string() + "'");
  // A failed load during a run is logged and the run still ends with 0, unlike a first scene that
  // cannot be loaded.
  ASSERT_EQ(r.status, 0) << r.text.substr(0, 400);
  // Log lines may come before the report in the captured text, so parsing starts at the first
  // brace that ends a line.
  const size_t brace = r.text.find("{\n");
  ASSERT_NE(brace, std::string::npos) << r.text;
  nlohmann::json report = nlohmann::json::parse(r.text.substr(brace));
  EXPECT_EQ(report["scene"], "Start");
  // The default of 0 turns a missing entry into a failed comparison instead of an exception.
  EXPECT_EQ(report["components"].value("Success", 0), 1);
  // Light occurs in Broken.json alone, so a single one here would mean that objects were created
  // before the physics section was refused.
  EXPECT_FALSE(report["components"].contains("Light")) << "the bad scene's objects must not live";
  bool named = false;
  for (const auto& line : report["log"])
    named = named || (line["level"] == "error" && line["text"].get<std::string>().find("Broken.json: section 'physics'") !=
                                                      std::string::npos);
  EXPECT_TRUE(named) << report["log"].dump();
}

}  // namespace

namespace {

// An install is self-contained: PREFIX/bin/kerbside finds PREFIX/share/kerbside from any working
// folder, KERBSIDE_CONTENT still overrides it, and a copy with no content near it says so.
TEST(InstallTest, AnInstalledGameRunsFromAnyFolder) {
  const kerb::test::TempDir temp("install");
  const fs::path& root = temp.path();
  fs::create_directories(root / "elsewhere");
  // Relies on the executable lying directly in the build folder, where cmake --install looks for
  // its install script.
  const fs::path buildDir = fs::path(KERBSIDE_BINARY).parent_path();
  Result install = RunShell("cmake --install '" + buildDir.string() + "' --prefix '" + (root / "prefix").string() + "'");
  ASSERT_EQ(install.status, 0) << install.text;
  const fs::path bin = root / "prefix" / "bin" / "kerbside";
  ASSERT_TRUE(fs::exists(bin));
  ASSERT_TRUE(fs::exists(root / "prefix" / "share" / "kerbside" / "scenes" / "MainLevel.json"));
  // Clears any KERBSIDE_CONTENT inherited from the caller, which would otherwise hide whether the
  // game finds its own content. The relative data folder used below ends up inside elsewhere.
  const std::string inElsewhere = "cd '" + (root / "elsewhere").string() + "' && env -u KERBSIDE_CONTENT ";
  Result run = RunShell(inElsewhere + "'" + bin.string() + "' run --scene MainLevel --frames 3 --report - --data-dir data");
  ASSERT_EQ(run.status, 0) << run.text.substr(0, 400);
  EXPECT_NE(run.text.find("\"scene\": \"MainLevel\""), std::string::npos);

  // The scene Mine is written to this folder and not to the installed content, so loading it shows
  // that the variable takes precedence.
  fs::create_directories(root / "mine" / "scenes");
  WriteText(root / "mine" / "scenes" / "Mine.json", R"({"objects": [{"name": "A"}]})");
  Result mine = RunShell("cd '" + (root / "elsewhere").string() + "' && KERBSIDE_CONTENT='" + (root / "mine").string() +
                      "' '" + bin.string() + "' run --scene Mine --frames 1 --data-dir data");
  EXPECT_EQ(mine.status, 0) << mine.text;

  // Copies the bare executable without its share folder.
  fs::copy_file(bin, root / "elsewhere" / "kerbside");
  Result lost = RunShell(inElsewhere + "./kerbside run --scene MainLevel --frames 1 --data-dir data");
  EXPECT_EQ(lost.status, 1);
  // Elsewhere is both the working folder and the folder of the copy, so the path in the message
  // fits either starting point.
  EXPECT_NE(lost.text.find("Scene 'MainLevel' not found: " + (root / "elsewhere").string() + "/content/scenes"),
            std::string::npos)
      << lost.text;
}

}  // namespace
