// The include graph of engine/, game/ and app/ against the edge table of docs/architecture.md,
// and the checker itself on made-up graphs (an upward edge must be caught).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "LayerTable.h"

namespace kerb::structure {
namespace {

// Runs the checker in two ways: over the real source tree and the documented table, and over small
// inline inputs whose outcome is known. Most tests get their table from DocTable, which parses the
// document afresh on each call, so no test depends on another. Lines joins the returned messages,
// so that a failed check prints every offending edge. The inline cases guard the real ones, since
// a checker that reported nothing would also leave its result empty.
const std::filesystem::path kRoot = KERBSIDE_SOURCE_DIR;
// Paths are reported relative to kRoot, so they begin with one of these names, which is what
// ModuleOf looks for.
const std::vector<std::string> kCodeDirs = {"engine", "game", "app"};

EdgeTable DocTable() {
  std::ifstream in(kRoot / "docs" / "architecture.md");
  std::stringstream ss;
  ss << in.rdbuf();
  EdgeTable table;
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
  // return one. After a failed parse the caller still goes on with whatever the table holds.
  EXPECT_TRUE(ParseEdgeTable(ss.str(), table, error)) << error;
  return table;
}

std::string Lines(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

TEST(LayerTableTest, TheDocTableIsATreeOfLayers) {
  EdgeTable table = DocTable();
  // Must come before the next check: operator[] would insert an empty row for a missing module,
  // and the emptiness test would then pass.
  ASSERT_TRUE(table.count("engine/base"));
  EXPECT_TRUE(table["engine/base"].empty()) << "the base includes no other module";
  EXPECT_TRUE(Allowed(table, "game/parking", "engine/physics")) << "the game/* row reaches every game module";
  EXPECT_FALSE(Allowed(table, "game/parking", "engine/render"));
  EXPECT_TRUE(Cycles(table).empty()) << Lines(Cycles(table));
}

TEST(LayerTableTest, EveryModuleFolderHasARow) {
  EdgeTable table = DocTable();
  for (const char* area : {"engine", "game"})
    for (const auto& e : std::filesystem::directory_iterator(kRoot / area))
      if (e.is_directory()) {
        // Every direct subfolder counts, so adding a folder under engine or game requires a row in
        // the document.
        const std::string module = std::string(area) + "/" + e.path().filename().string();
        EXPECT_TRUE(table.count(module)) << module << " has no row in docs/architecture.md";
      }
}

TEST(LayerTableTest, TheCodeIncludesOnlyAllowedEdges) {
  const auto edges = ScanIncludes(kRoot, kCodeDirs);
  // The scan must see the code, or an empty result would pass for a clean one.
  ASSERT_GT(edges.size(), 500u);
  // One known edge shows that file and target come out in the form the checks compare, which the
  // count alone would not show.
  const bool sawWorldStore = std::any_of(edges.begin(), edges.end(), [](const IncludeEdge& e) {
    return e.file == "engine/core/World.cpp" && e.target == "engine/store/ProgressStore.h";
  });
  EXPECT_TRUE(sawWorldStore);
  const auto bad = ForbiddenIncludes(edges, DocTable());
  EXPECT_TRUE(bad.empty()) << Lines(bad);
}

TEST(LayerTableTest, CMakeDepsAgreeWithTheTable) {
  const EdgeTable deps = ScanCMakeDeps(kRoot, kCodeDirs);
  // An empty DEPS table would pass DepsAgainstTable without comparing anything, so known modules
  // are required first.
  ASSERT_TRUE(deps.count("engine/core"));
  ASSERT_TRUE(deps.count("game/replay"));
  EXPECT_EQ(deps.at("engine/store"), std::set<std::string>{"engine/base"});
  const auto bad = DepsAgainstTable(deps, DocTable());
  EXPECT_TRUE(bad.empty()) << Lines(bad);
  // The other direction: DEPS may all be permitted while an include still relies on a module that
  // no chain of DEPS reaches.
  const auto unlinked = IncludesOutsideDeps(ScanIncludes(kRoot, kCodeDirs), deps);
  EXPECT_TRUE(unlinked.empty()) << Lines(unlinked);
}

TEST(LayerTableTest, AnUpwardOrSidewaysIncludeIsReported) {
  const EdgeTable table = DocTable();
  struct Case {
    const char* file;
    const char* target;
    bool allowed;
  };
  // These run against the documented table, so changing a row there can require changing a case
  // here.
  const Case cases[] = {
      {"engine/core/World.cpp", "engine/store/ProgressStore.h", true},
      {"engine/core/World.cpp", "engine/physics/PhysicsWorld.h", false},   // upward
      {"engine/store/ProgressStore.cpp", "engine/core/World.h", false},    // the old cycle
      {"engine/physics/MeshCollider.h", "engine/graphics/Mesh.h", false},  // sideways
      {"engine/physics/MeshCollider.h", "engine/geometry/Mesh.h", true},
      {"engine/base/Log.cpp", "engine/core/Log.h", false},
      {"engine/ui/Canvas.cpp", "engine/platform/AdNetworks.h", false},
      {"game/traffic/TrafficLaneManager.cpp", "game/parking/ParkingManager.h", false},
      {"game/parking/LevelLoader.cpp", "game/traffic/TrafficLaneManager.h", true},
      {"game/state/Settings.cpp", "engine/render/Renderer.h", false},  // OGRE stays in render
      {"engine/graphics/Camera.cpp", "game/state/Keys.h", false},      // engine never sees game
      {"app/main.cpp", "engine/render/Renderer.h", true},
      {"tests/engine/core/WorldTest.cpp", "engine/physics/PhysicsWorld.h", true},  // tests are not modules
  };
  for (const auto& c : cases) {
    const auto bad = ForbiddenIncludes({{c.file, 7, c.target}}, table);
    EXPECT_EQ(bad.empty(), c.allowed) << c.file << " -> " << c.target << "\n" << Lines(bad);
    // EXPECT_EQ does not stop the test, so bad may be empty here and bad[0] must be guarded.
    if (!c.allowed && !bad.empty()) {
      EXPECT_NE(bad[0].find(std::string(c.file) + ":7:"), std::string::npos) << bad[0];
    }
  }
}

TEST(LayerTableTest, BadDepsAndCyclesAreReported) {
  const EdgeTable table = DocTable();
  // The second call breaks across a line to show that the list is read past a newline; the library
  // targets must leave no entry.
  const EdgeTable deps = ParseCMakeDeps(
      "kerbside_module(engine_store DEPS engine_core SQLite::SQLite3)\n"
      "kerbside_module(engine_physics DEPS engine_core\n  engine_geometry PkgConfig::BULLET)\n");
  EXPECT_EQ(deps.at("engine/physics"), (std::set<std::string>{"engine/core", "engine/geometry"}));
  const auto bad = DepsAgainstTable(deps, table);
  ASSERT_EQ(bad.size(), 1u) << Lines(bad);
  EXPECT_NE(bad[0].find("engine/store name engine/core"), std::string::npos) << bad[0];

  // Physics reaches core and geometry here, and neither has DEPS of its own in this text, so
  // graphics stays out of reach and one message results.
  const auto unlinked = IncludesOutsideDeps({{"engine/physics/A.cpp", 3, "engine/graphics/Camera.h"}}, deps);
  EXPECT_EQ(unlinked.size(), 1u) << Lines(unlinked);

  EdgeTable cyclic;
  std::string error;
  ASSERT_TRUE(ParseEdgeTable("| module | may include |\n|---|---|\n| a/x | a/y |\n| a/y | a/z |\n| a/z | a/x |\n",
                             cyclic, error))
      << error;
  // The walk starts at a/x, the first key in map order, and gives "a/x -> a/y -> a/z -> a/x".
  const auto cycles = Cycles(cyclic);
  ASSERT_FALSE(cycles.empty());
  EXPECT_NE(cycles[0].find("a/x"), std::string::npos) << cycles[0];
}

TEST(LayerTableTest, AMalformedTableIsRefused) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each text ends at a different refusal. In the last one the first engine/a row allows nothing,
  // yet it still counts as a row, so the second is a duplicate.
  const Case cases[] = {
      {"# no table here\n", "no table"},
      {"| module | may include |\n|---|---|\n", "no rows"},
      {"| module | may include |\n|---|---|\n| engine/a | engine/b | extra |\n", "two cells"},
      {"| module | may include |\n|---|---|\n| engine/a | |\n| engine/a | engine/b |\n", "two rows"},
  };
  for (const auto& c : cases) {
    EdgeTable t;
    std::string error;
    EXPECT_FALSE(ParseEdgeTable(c.text, t, error)) << c.text;
    // Looks only for a fragment, so the rest of the message can be reworded freely.
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(LayerTableTest, FilesMapToTheirModule) {
  // engine/CMakeLists.txt has an area but no second slash, so it belongs to no module, while app
  // needs only its first folder.
  const std::pair<const char*, const char*> cases[] = {
      {"engine/core/World.h", "engine/core"},
      {"game/state/Keys.cpp", "game/state"},
      {"app/main.cpp", "app"},
      {"engine/CMakeLists.txt", ""},
      {"nlohmann/json.hpp", ""},
      {"tests/engine/core/WorldTest.cpp", ""},
      {"PhysicsTestScene.h", ""},
  };
  for (auto [path, module] : cases) EXPECT_EQ(ModuleOf(path), module) << path;
}

}  // namespace
}  // namespace kerb::structure
