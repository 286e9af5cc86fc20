// The bake tool's JSON description: what it reads into settings and geometry, and the
// messages for descriptions it cannot use.
#include <gtest/gtest.h>


#include "engine/navigation/NavBakeDescription.h"
#include "engine/navigation/NavMeshBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

// Feeds JSON text to the parser and checks the settings, triangles and error text that come out.
// One sample yard is used twice: parsed from memory and built into a mesh, then written to disk
// and read back through the file loader. The rejected inputs run from a table that pairs each text
// with a fragment its error must contain. The yard's sizes are tied to the numbers the tests
// expect, so changing a shape here means working out the vertex, triangle and path checks again.
constexpr const char* kYard = R"({
  "settings": {"agentRadius": 0.6, "cellSize": 0.25, "tileSize": 64, "partition": "monotone"},
  "walkable": [{"quad": {"center": [0, 0, 0], "size": [60, 40]}},
               {"box": {"center": [50, -0.5, 0], "size": [40, 1, 10]}}],
  "obstacles": [{"box": {"center": [0, 2, 0], "size": [4, 4, 4], "rotation": [0, 45, 0]}}]
})";

// Follows the yard from text to a walkable path. Triangle and vertex counts rely on shapes being
// added in the order walkable first, then obstacles.
TEST(NavBakeDescriptionTest, ReadsSettingsAndShapes) {
  Result<NavBakeDescription> read = NavBakeDescription::Parse(kYard);
  ASSERT_TRUE(read.ok()) << read.error();
  const NavBakeDescription& d = read.value();
  EXPECT_FLOAT_EQ(d.settings.agentRadius, 0.6f);
  EXPECT_FLOAT_EQ(d.settings.cellSize, 0.25f);
  EXPECT_EQ(d.settings.tileSize, 64);
  EXPECT_EQ(d.settings.partition, NavPartition::Monotone);
  // The yard leaves agentHeight out, so the value must equal that of a freshly constructed
  // NavMeshSettings.
  EXPECT_FLOAT_EQ(d.settings.agentHeight, NavMeshSettings{}.agentHeight) << "defaults stay";
  // A quad (4 vertices, 2 triangles) and two boxes (8 and 12 each).
  EXPECT_EQ(d.geometry.vertices.size(), 20u);
  ASSERT_EQ(d.geometry.TriangleCount(), 26);
  // The quad gives 2 walkable triangles and the walkable box 12, which makes 14. The other 12 of
  // the 26 belong to the obstacle and must be flagged false.
  EXPECT_EQ(std::count(d.geometry.walkable.begin(), d.geometry.walkable.end(), true), 14);
  // The obstacle is turned 45 degrees: a corner lies on the x axis.
  const Vec3 corner = d.geometry.vertices[12];
  // Vertices 0 to 3 are the quad and 4 to 11 the walkable box, so 12 is the obstacle's first
  // corner. A 4 by 4 footprint has corners sqrt(8), about 2.83, from its centre. On an axis the
  // sum of |x| and |z| equals that distance; without the turn it would be 2 + 2 = 4.
  EXPECT_NEAR(std::abs(corner.x) + std::abs(corner.z), std::sqrt(8.0f), 1e-4f);

  // Builds with the parsed settings as they are, so the tile size, partition and cell size from
  // the JSON must also be acceptable to the builder.
  const Result<NavMeshBuild> r = NavMeshBuilder::Build(d.geometry, d.settings);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->tileSize, 64);
  // Quad and box top meet at x = 30 at the same height: one connected floor.
  EXPECT_EQ(r->mesh->CalculatePath({-25, 0, 10}, {65, 0, 0}).status, NavPathStatus::Complete);
}

// Runs every row through Parse and expects failure with a message that points at the faulty field,
// including array positions such as walkable[0].
TEST(NavBakeDescriptionTest, BadDescriptionsNameTheField) {
  struct Case {
    const char* name;
    const char* json;
    const char* expected;
  };
  // The rows with a bad setting also have an empty walkable list, which on its own gives "no
  // surfaces". They therefore fix the order too: the settings error has to be the one reported.
  const Case cases[] = {
      {"not json", "{\"walkable\": [", "not valid JSON"},
      {"not an object", "[1, 2]", "object at the top"},
      {"unknown top field", R"({"walkable": [], "lights": []})", "unknown field 'lights'"},
      {"no walkable", R"({"obstacles": []})", "walkable: missing"},
      {"empty walkable", R"({"walkable": []})", "no surfaces"},
      {"walkable not a list", R"({"walkable": {"quad": {}}})", "walkable: expected an array"},
      {"unknown shape", R"({"walkable": [{"sphere": {"center": [0, 0, 0]}}]})",
       "walkable[0]: expected an object with one field"},
      {"two shapes in one", R"({"walkable": [{"box": {}, "quad": {}}]})", "walkable[0]"},
      {"no size", R"({"walkable": [{"quad": {"center": [0, 0, 0]}}]})", "walkable[0].quad: needs"},
      {"short center", R"({"walkable": [{"quad": {"center": [0, 0], "size": [1, 1]}}]})",
       "walkable[0].quad.center: expected an array of 3 numbers"},
      {"box size of two", R"({"walkable": [{"box": {"center": [0, 0, 0], "size": [1, 1]}}]})",
       "walkable[0].box.size: expected an array of 3 numbers"},
      {"text in a vector", R"({"walkable": [{"quad": {"center": [0, "a", 0], "size": [1, 1]}}]})",
       "walkable[0].quad.center[1]"},
      {"negative size", R"({"walkable": [{"quad": {"center": [0, 0, 0], "size": [1, -1]}}]})",
       "walkable[0].quad.size[1]: must be positive"},
      {"unknown shape field",
       R"({"walkable": [{"quad": {"center": [0, 0, 0], "size": [1, 1], "colour": 3}}]})",
       "unknown field 'colour'"},
      {"bad obstacle",
       R"({"walkable": [{"quad": {"center": [0, 0, 0], "size": [1, 1]}}],)"
       R"( "obstacles": [{"box": {"center": [0, 0, 0], "size": [1, 1, 1], "rotation": [0]}}]})",
       "obstacles[0].box.rotation"},
      {"unknown setting", R"({"settings": {"radius": 1}, "walkable": []})",
       "settings: unknown field 'radius'"},
      {"setting not a number", R"({"settings": {"cellSize": "small"}, "walkable": []})",
       "settings.cellSize: expected a finite number"},
      {"fractional tile size", R"({"settings": {"tileSize": 32.5}, "walkable": []})",
       "settings.tileSize: expected a whole number"},
      {"setting out of range", R"({"settings": {"agentMaxSlope": 95}, "walkable": []})",
       "settings: agentMaxSlope must be"},
      {"unknown partition", R"({"settings": {"partition": "voronoi"}, "walkable": []})",
       "settings.partition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<NavBakeDescription> r = NavBakeDescription::Parse(c.json);
    EXPECT_FALSE(r.ok());
    // Matches a fragment, so the wording around it may change, but the field path and the key
    // phrase may not.
    EXPECT_NE(r.error().find(c.expected), std::string::npos) << r.error();
  }
}

// Covers a good file, a file with bad content and a file that does not exist. Both failures must
// start the message with the path that was passed in.
TEST(NavBakeDescriptionTest, LoadFileNamesTheFile) {
  const test::TempDir dir("nav-description");
  const std::string good = (dir / "yard.json").string(), bad = (dir / "bad.json").string();
  test::WriteText(good, kYard);
  test::WriteText(bad, R"({"walkable": 3})");
  Result<NavBakeDescription> r = NavBakeDescription::LoadFile(good);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().geometry.TriangleCount(), 26);
  r = NavBakeDescription::LoadFile(bad);
  EXPECT_FALSE(r.ok());
  // The parser's own message follows the path and a colon, so the text after the prefix is the
  // same kind that Parse gives for a string.
  EXPECT_NE(r.error().find(bad + ": walkable: expected an array"), std::string::npos) << r.error();
  // The path is also kept as a separate field of the failure, so callers need not cut it out of
  // the message.
  EXPECT_EQ(r.failure().file, bad);
  // This name is never written to the fresh directory, so opening it has to fail.
  const std::string missing = (dir / "missing.json").string();
  r = NavBakeDescription::LoadFile(missing);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find(missing + ": cannot open"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace kerb
