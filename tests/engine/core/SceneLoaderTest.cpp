// Scene files: settings of every kind, references, errors with their messages, and when a
// load takes effect.
#include <gtest/gtest.h>

#include <filesystem>

#include "TestComponents.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

#include "engine/base/Json.h"

namespace kerb::test {
namespace {

// Loads scenes from text and from files, then checks the objects built, the wording of failures
// and the state of the world afterwards. This scene serves as the good one: some tests read its
// settings back, others load it first and then make a second load fail, to see that it stays.
// Cases with files use the ContentDir fixture, which writes scenes and templates into a temporary
// folder before a world is opened on it. Holder refers to Canvas, which comes later in the list,
// so references can be resolved only once the objects exist.
const char* kGoodScene = R"({
  "layers": {"Road": 8},
  "objects": [
    {"name": "Holder", "tag": "Manager", "layer": "Road", "position": [1, 2, 3], "rotation": [0, 90, 0],
     "components": [{"type": "Settings", "fields": {
        "count": 7, "speed": 2.5, "flag": true, "text": "hi", "offset": [4, 5, 6],
        "tint": "#FF000080", "shade": "Neon", "numbers": [1, 2, 3],
        "target": "Canvas/Panel", "recorder": "Canvas/Panel", "targets": ["Holder", "Canvas"]}}]},
    {"name": "Canvas", "children": [
      {"name": "Panel", "active": false, "components": [{"type": "Recorder", "enabled": false}]}]}
  ]
})";

TEST(SceneLoaderTest, LoadsSettingsOfEveryKindAndResolvesReferences) {
  World world;
  Result<void> r = world.LoadSceneJson("Good", kGoodScene);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(world.ActiveSceneName(), "Good");
  GameObject* holder = world.Find("Holder");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->tag(), "Manager");
  // The name "Road" is looked up in the layers table of the same scene file, which gives it the
  // number 8.
  EXPECT_EQ(holder->layer(), 8);
  EXPECT_EQ(holder->transform().position(), (Vec3{1, 2, 3}));
  // A turn of 90 degrees about the y axis takes the forward direction from +z to +x.
  EXPECT_NEAR(holder->transform().forward().x, 1.0f, 1e-5f);
  auto* s = holder->GetComponent<Settings>();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->count, 7);
  EXPECT_FLOAT_EQ(s->speed, 2.5f);
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(s->text, "hi");
  EXPECT_EQ(s->offset, (Vec3{4, 5, 6}));
  // The last two digits of "#FF000080" are the alpha: hexadecimal 80 is 128, out of 255.
  EXPECT_NEAR(s->tint.a, 128.0f / 255.0f, 1e-6f);
  EXPECT_EQ(s->shade, Shade::Neon);
  EXPECT_EQ(s->numbers, (std::vector<int>{1, 2, 3}));
  // References reach inactive objects too, the way a designer wires a hidden panel.
  ASSERT_NE(s->target.get(), nullptr);
  EXPECT_EQ(s->target->name(), "Panel");
  EXPECT_FALSE(s->target->activeInHierarchy());
  // The path names the object Panel, but the field is typed, so the loader looks up the Recorder
  // on that object. It is found although both are switched off.
  ASSERT_NE(s->recorder.get(), nullptr);
  EXPECT_FALSE(s->recorder->enabled());
  ASSERT_EQ(s->targets.size(), 2u);
  EXPECT_EQ(s->targets[0].get(), holder);
}

TEST(SceneLoaderTest, EachKindOfErrorNamesFileObjectComponentAndField) {
  struct Case {
    const char* name;
    const char* json;
    const char* message;
  };
  // Each message is a part of the expected error, matched with find. Rows that begin with "Bad:"
  // also pin down the scene name at the front, and "A/B" shows the path of a nested object.
  const std::vector<Case> cases = {
      {"not json", "{", "Bad: not valid JSON"},
      {"unknown section", R"({"objectz": []})", "unknown scene section 'objectz'"},
      {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})",
       "Bad: object 'A', component 'Nope': unknown component"},
      {"unknown field", R"({"objects": [{"name": "A", "components": [{"type": "Settings", "fields": {"cont": 1}}]}]})",
       "Bad: object 'A', component 'Settings', field 'cont': unknown field"},
      {"wrong type", R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Settings", "fields": {"count": "x"}}]}]}]})",
       "Bad: object 'A/B', component 'Settings', field 'count': expected an integer, got a text"},
      {"fraction for integer", R"({"objects": [{"name": "A", "components": [{"type": "Settings", "fields": {"count": 1.5}}]}]})",
       "field 'count': expected an integer, got a fraction"},
      {"bad enum", R"({"objects": [{"name": "A", "components": [{"type": "Settings", "fields": {"shade": "Pink"}}]}]})",
       "field 'shade': unknown value 'Pink' (one of: Light, Dark, Neon)"},
      {"broken reference", R"({"objects": [{"name": "A", "components": [{"type": "Settings", "fields": {"target": "A/Missing"}}]}]})",
       "Bad: object 'A', component 'Settings', field 'target': no object at path 'A/Missing'"},
      {"reference to wrong component", R"({"objects": [{"name": "A", "components": [{"type": "Settings", "fields": {"recorder": "A"}}]}]})",
       "field 'recorder': object 'A' has no Recorder"},
      {"short vector", R"({"objects": [{"name": "A", "components": [{"type": "Settings", "fields": {"offset": [1, 2]}}]}]})",
       "field 'offset': expected [x, y, z], got an array"},
      {"unknown layer", R"({"objects": [{"name": "A", "layer": "Sky"}]})", "object 'A': unknown layer \"Sky\""},
      {"unknown object key", R"({"objects": [{"name": "A", "colour": 1}]})", "object 'A': unknown key 'colour'"},
      {"missing template", R"({"objects": [{"name": "A", "template": "NoSuchThing"}]})", "template 'NoSuchThing'"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row, so that the check for no objects means the failed load itself left
    // none.
    World world;
    Result<void> r = world.LoadSceneJson("Bad", c.json);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error().find(c.message), std::string::npos) << r.error();
    EXPECT_TRUE(world.AllObjects().empty()) << "a failed load leaves nothing behind";
  }
}

// A fault deep inside a field (an array element, a reference resolved after the file is read)
// reaches the caller with the file and the object/component.field path, not only in the text.
TEST(SceneLoaderTest, AFaultInsideAFieldReachesTheTopWithItsFileAndFieldPath) {
  struct Case {
    const char* name;
    const char* fields;
    const char* message;
    const char* field;
  };
  const std::vector<Case> cases = {
      {"array element", R"({"numbers": [1, "two"]})",
       "Bad: object 'A/B', component 'Settings', field 'numbers': element 1: expected an integer, got a text",
       "A/B/Settings.numbers"},
      {"reference in an array", R"({"targets": ["A", "A/Gone"]})",
       "Bad: object 'A/B', component 'Settings', field 'targets': no object at path 'A/Gone'", "A/B/Settings.targets"},
      {"colour element", R"({"tint": [1, "x", 0]})",
       "Bad: object 'A/B', component 'Settings', field 'tint': expected a colour [r, g, b(, a)] or \"#RRGGBB\", "
       "element 1 is a text",
       "A/B/Settings.tint"},
      {"unknown component", R"({})", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    World world;
    // The row without a message has no field to blame. It swaps in a component type that does not
    // exist, so the load fails before any field is read.
    const std::string type = c.message ? "Settings" : "Nope";
    // Puts the component on B inside A, so that a path which lost its parent would show up as "B"
    // instead of "A/B".
    const std::string json = R"({"objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": ")" +
                             type + R"(", "fields": )" + c.fields + "}]}]}]}";
    Result<void> r = world.LoadSceneJson("Bad", json);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().file, "Bad");
    if (!c.message) {
      // Outside any field the path stops at the component.
      EXPECT_EQ(r.failure().field, "A/B/Nope");
      continue;
    }
    // Compared in full, unlike the table of errors above, so a doubled or missing prefix fails
    // here.
    EXPECT_EQ(r.error(), c.message);
    EXPECT_EQ(r.failure().field, c.field);
  }
}

TEST(SceneLoaderTest, AFailedLoadKeepsTheRunningScene) {
  World world;
  ASSERT_TRUE(world.LoadSceneJson("Good", kGoodScene).ok());
  EXPECT_FALSE(world.LoadSceneJson("Bad", R"({"objects": [{"name": "X", "components": [{"type": "Nope"}]}]})").ok());
  // The scene name and the objects are checked separately: a load that swapped the name before
  // finding the unknown component would fail here even with its objects put back.
  EXPECT_EQ(world.ActiveSceneName(), "Good");
  EXPECT_NE(world.Find("Holder"), nullptr);
  EXPECT_EQ(world.Find("X"), nullptr);
}

// A section that only some values please; the loader must ask it before the swap.
const bool kPickySection = [] {
  // Registered while static values are set up, so the section is known before a test runs. The
  // handler does its checking first and returns the step to apply later, which lets a bad value be
  // refused while the old scene is untouched.
  RegisterSceneSection("picky", [](World&, const Json& j, LoadContext&) -> Result<SceneSectionApply> {
    if (!j.is_string() || j.get<std::string>() != "fine") return Fail("only \"fine\" will do");
    // The section has nothing to change in the world, so the step it hands back is an empty one.
    return SceneSectionApply{};
  });
  return true;
}();

// A bad section, or bad layers, found after the objects were built still leaves the running
// scene, its layer names and its objects exactly as they were.
TEST(SceneLoaderTest, ABadSectionIsFoundBeforeTheRunningSceneIsTouched) {
  ASSERT_TRUE(kPickySection);
  World world;
  ASSERT_TRUE(world.LoadSceneJson("Good", kGoodScene).ok());
  Log::Clear();
  Result<void> r = world.LoadSceneJson(
      "Bad", R"({"layers": {"Lava": 9, "Road": 3}, "objects": [{"name": "X"}], "picky": "no"})");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("Bad: section 'picky': only \"fine\" will do"), std::string::npos) << r.error();
  EXPECT_EQ(world.ActiveSceneName(), "Good");
  EXPECT_NE(world.Find("Holder"), nullptr);
  EXPECT_EQ(world.Find("X"), nullptr);
  // The refused file gives Road the number 3 and adds Lava. Finding 8 and -1 shows that its layers
  // were not applied ahead of the failing section.
  EXPECT_EQ(world.layers().NameToLayer("Road"), 8);
  EXPECT_EQ(world.layers().NameToLayer("Lava"), -1);
  // Lava at 9 is acceptable alone and Road at 99 is not. If layers were set one by one as they are
  // read, Lava would be left behind.
  EXPECT_FALSE(world.LoadSceneJson("Bad2", R"({"layers": {"Lava": 9, "Road": 99}, "objects": [{"name": "X"}]})").ok());
  EXPECT_EQ(world.layers().NameToLayer("Lava"), -1);
  EXPECT_TRUE(world.LoadSceneJson("Fine", R"({"objects": [{"name": "Y"}], "picky": "fine"})").ok());
  EXPECT_EQ(world.ActiveSceneName(), "Fine");
}

TEST(SceneLoaderTest, NestingIsBoundedInFilesAndThroughTemplates) {
  World world;
  // Wraps inner in depth objects, each inside the children of the one before. With depth 1 it
  // gives one object named n whose children hold inner.
  auto nested = [](int depth, const std::string& inner = "{}") {
    std::string s = "{\"objects\": [";
    for (int i = 0; i < depth; ++i) s += "{\"name\": \"n\", \"children\": [";
    s += inner;
    for (int i = 0; i < depth; ++i) s += "]}";
    return s + "]}";
  };
  EXPECT_TRUE(world.LoadSceneJson("Ninety", nested(90)).ok());
  // Each level adds a brace and a bracket, so 120 levels nest 243 deep in the text. That stays
  // under the 256 bound on the text and meets the bound of 100 on child objects.
  Result<void> r = world.LoadSceneJson("Deep", nested(120));
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("nested deeper than 100 levels"), std::string::npos) << r.error();
  // Far past both bounds. The text bound has to answer first, before anything walks the tree level
  // by level and exhausts the stack.
  r = world.LoadSceneJson("Deeper", nested(20000));
  EXPECT_NE(r.error().find("Deeper: nested deeper than 256 levels"), std::string::npos) << r.error();
  // Templates each within bounds still cannot stack past them.
  auto object = [](const std::string& scene) { return scene.substr(13, scene.size() - 15); };
  // The object helper cuts the 13 characters of the opening up to the bracket and the 2 that close
  // the scene, hence size minus 15. What remains is the single object that a template file holds.
  Result<ObjectTemplate*> tall = world.templates().AddFromJson("Tall", object(nested(60)));
  ASSERT_TRUE(tall.ok()) << tall.error();
  // Tall has 60 levels and loads alone. Set below another 50 it makes about 110, so the depth must
  // be counted across the template boundary.
  Result<ObjectTemplate*> tower = world.templates().AddFromJson("Tower", object(nested(50, R"({"template": "Tall"})")));
  EXPECT_FALSE(tower.ok());
  // Moves the failure into the plain result, so its text can be read in the same way as the scene
  // errors above.
  r = tower.failure();
  EXPECT_NE(r.error().find("template 'Tall' nests children deeper than 100 levels"), std::string::npos) << r.error();
  EXPECT_EQ(world.ActiveSceneName(), "Ninety");
}

// Gives each test an empty content folder with the two subfolders that scenes and templates are
// read from. Tests write their files first and then open a World on dir.
class ContentDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "templates");
  }
  void Write(const std::string& rel, const std::string& text) { test::WriteText(dir / rel, text); }
  test::TempDir temp{"scenes"};
  // Taken from temp, so it must stay declared after it; members are set up in that order.
  const std::filesystem::path& dir = temp.path();
};

// Loads the named scene the first time its frame hook runs.
class SceneSwitcher : public Component {
  KERB_COMPONENT(SceneSwitcher)
 public:
  std::string next;
  bool stillHereAfterRequest = false;
  static void Reflect(ClassBuilder<SceneSwitcher>& c) { c.Field("next", &SceneSwitcher::next); }
  void OnFrame() override {
    // After the first request next is empty, so later frames do nothing and the scene is not asked
    // for again.
    if (next.empty()) return;
    // Called inside a frame, this is a request that waits for the frame to end. The same call made
    // outside a step, as the tests do, has loaded the scene by the time it returns.
    world().LoadScene(next);
    next.clear();
    stillHereAfterRequest = world().ActiveSceneName() != "Two";
  }
};
KERB_REGISTER_COMPONENT(SceneSwitcher)

TEST_F(ContentDir, ALoadRequestedInAFrameTakesEffectAtItsEndAndKeepsPersistentObjects) {
  Write("scenes/One.json", R"({"objects": [
    {"name": "Switch", "components": [{"type": "SceneSwitcher", "fields": {"next": "Two"}}]},
    {"name": "Keeper", "components": [{"type": "Manager", "fields": {"keepAcrossLoads": true}}]}]})");
  Write("scenes/Two.json", R"({"objects": [{"name": "InTwo"},
    {"name": "Keeper2", "components": [{"type": "Manager"}]}]})");
  // The world is opened on the temporary folder, so "One" is read from scenes/One.json there.
  World world(WorldOptions{dir});
  ASSERT_TRUE(world.LoadScene("One").ok());
  // Remembered to prove later that the very same Manager survived the change of scene, and not a
  // new one in its place.
  Manager* kept = Manager::Instance;
  ASSERT_NE(kept, nullptr);
  // A single step covers it all: the frame hook asks for Two, and the swap at the end of the frame
  // removes Switch and keeps Keeper.
  world.Step(0.01f);
  EXPECT_TRUE(world.Find("Switch") == nullptr);
  EXPECT_EQ(world.ActiveSceneName(), "Two");
  EXPECT_NE(world.Find("InTwo"), nullptr);
  EXPECT_NE(world.Find("Keeper"), nullptr);
  EXPECT_EQ(world.Find("Keeper2"), nullptr) << "the later copy of a kept single instance destroys itself";
  world.Step(0.01f);
  // Keeper2 came with its own Manager. After another step the shared pointer must still name the
  // first one and not the copy that removed itself.
  EXPECT_EQ(Manager::Instance, kept);
  world.Destroy(world.Find("Keeper"));
  world.Step(0.01f);
  // When the kept Manager is destroyed it must clear the shared pointer, or later code would read
  // a dead object.
  EXPECT_EQ(Manager::Instance, nullptr);
}

TEST_F(ContentDir, ReloadingTheActiveSceneGivesFreshObjectsAndALiveSingleton) {
  Write("scenes/Level.json", R"({"objects": [{"name": "M", "components": [{"type": "Manager"}]}]})");
  World world(WorldOptions{dir});
  ASSERT_TRUE(world.LoadScene("Level").ok());
  // Held as a Ref because the reload destroys this Manager. The Ref then reads as empty, where a
  // raw pointer would dangle.
  Ref<Manager> first = Manager::Instance;
  ASSERT_TRUE(world.ReloadActiveScene().ok());
  EXPECT_FALSE(first);
  // The old Manager going away and the new one taking its place happen in one reload. If the old
  // one cleared the pointer after the new one had set it, this would be null.
  ASSERT_NE(Manager::Instance, nullptr);
  EXPECT_TRUE(Manager::Instance->IsAlive());
}

TEST_F(ContentDir, SceneNamesCannotLeaveTheContentFolder) {
  World world(WorldOptions{dir});
  // A parent path, a subfolder, an empty name and a backslash path: none of these counts as a
  // scene name.
  for (const char* name : {"../secret", "a/b", "", "..\\x"}) {
    Result<void> r = world.LoadScene(name);
    EXPECT_FALSE(r.ok()) << name;
  }
}

TEST_F(ContentDir, TemplateInstancesInScenesAndTemplateFieldsLoadFromFiles) {
  // The reference is written from the template's own root, "Crate/Lid". It must keep working in an
  // instance that the scene gives another name, such as "Crate A".
  Write("templates/Crate.json", R"({"name": "Crate", "tag": "Box", "components": [{"type": "Settings", "fields": {"count": 9, "target": "Crate/Lid"}}],
    "children": [{"name": "Lid", "position": [0, 1, 0]}]})");
  // The override changes count alone, so target still comes from the template. The second entry
  // has no name and takes the template's, which is why it is found as "Crate".
  Write("scenes/Yard.json", R"({"objects": [
    {"name": "Crate A", "template": "Crate", "position": [5, 0, 0], "overrides": {"Settings": {"count": 2}}},
    {"template": "Crate", "position": [-5, 0, 0]}]})");
  World world(WorldOptions{dir});
  Result<void> r = world.LoadScene("Yard");
  ASSERT_TRUE(r.ok()) << r.error();
  GameObject* a = world.Find("Crate A");
  GameObject* b = world.Find("Crate");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetComponent<Settings>()->count, 2);
  // The instance without overrides must still read 9; a 2 would mean the override had been written
  // into the shared template.
  EXPECT_EQ(b->GetComponent<Settings>()->count, 9);
  // Each copy's reference points at its own lid.
  EXPECT_EQ(a->GetComponent<Settings>()->target.get(), &a->transform().GetChild(0)->gameObject());
  EXPECT_EQ(b->GetComponent<Settings>()->target.get(), &b->transform().GetChild(0)->gameObject());
  // The tag comes from the template, which is not part of the scene itself, so two instances give
  // two matches and not three.
  EXPECT_EQ(world.FindAllWithTag("Box").size(), 2u);
}

TEST_F(ContentDir, ATemplateThatContainsItselfIsRefused) {
  // Loading Loop needs Loop again. The loader has to notice that it is still in the middle of the
  // same template, or the loading would never end.
  Write("templates/Loop.json", R"({"name": "Loop", "children": [{"template": "Loop"}]})");
  Write("scenes/S.json", R"({"objects": [{"template": "Loop"}]})");
  World world(WorldOptions{dir});
  Result<void> r = world.LoadScene("S");
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.error().find("contains itself"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace kerb::test
