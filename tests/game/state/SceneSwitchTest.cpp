// Scene loads asked for by controls: only plain names of scenes in the content are loaded.
#include "game/state/SceneSwitch.h"

#include "game/state/MainUtility.h"

#include "tests/game/state/MenuFixture.h"

namespace kerb::test {
namespace {

using SceneSwitchTest = MenuFixture;

TEST_F(SceneSwitchTest, OnlyPlainNamesOfSceneFilesAreScenes) {
  // A directory that carries a scene file's name, so the "Dir" row fails unless the check asks for
  // a regular file and not just for an existing path.
  std::filesystem::create_directories(content / "scenes" / "Dir.json");
  struct Case {
    const char* name;
    bool scene;
  };
  // Joined to the scenes directory, "../scenes/Other" would reach the same file as "Other", so the
  // form of the name has to be judged and not only whether a file is found.
  for (const Case& c : std::vector<Case>{{"Other", true}, {"Garage Car", false}, {"", false}, {"../scenes/Other", false},
                                         {"scenes/Other", false}, {"\\Other", false}, {"Other..", false},
                                         {"Dir", false}, {"Other\t", false}})
    EXPECT_EQ(IsSceneOfGame(W(), c.name), c.scene) << c.name;
}

TEST_F(SceneSwitchTest, ARefusedNameRunsNothingAndSaysWho) {
  Load(R"({"objects": []})");
  bool before = false;
  // The refusal has to come before the callback runs, so `before` stays false. The third argument
  // is the caller's name and becomes the prefix of the log line.
  EXPECT_FALSE(LoadSceneFromControl(W(), "Garage Truck", "PauseMen.Exit", [&] { before = true; }));
  EXPECT_FALSE(before);
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "PauseMen.Exit: 'Garage Truck' is not a scene of the game"));
  // No frame is stepped before the active scene is checked: outside a frame the load is done by
  // the time the call returns.
  EXPECT_TRUE(LoadSceneFromControl(W(), "Other", "PauseMen.Exit", [&] { before = true; }));
  EXPECT_TRUE(before);
  EXPECT_EQ(W().ActiveSceneName(), "Other");
}

TEST_F(SceneSwitchTest, ASceneThatFailsToLoadTakesBackWhatWasShown) {
  Load(R"({"objects": []})");
  // The name is plain and the file exists, so the name check lets it through, and it is the
  // unknown component type that makes the load itself fail.
  Scene("Broken", R"({"objects": [{"name": "X", "components": [{"type": "NoSuchComponent"}]}]})");
  bool shown = false;
  EXPECT_FALSE(LoadSceneFromControl(W(), "Broken", "MainUtility.LoadLevel", [&] { shown = true; }, [&] { shown = false; }));
  EXPECT_FALSE(shown) << "the loading panel would stay up over a screen that never changes";
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "MainUtility.LoadLevel:"));
}

// A button pressed during a frame: the load waits for the frame's end, and so does taking back.
TEST_F(SceneSwitchTest, ALoadThatWaitedForTheFrameTakesBackToo) {
  Scene("Broken", R"({"objects": [{"name": "X", "components": [{"type": "NoSuchComponent"}]}]})");
  Scene("Menu2", R"({"objects": [{"name": "Shell", "components": [{"type": "MainUtility", "fields": {"Loading": "Panel"}}]},
                                 {"name": "Panel", "active": false}]})");
  ASSERT_TRUE(W().LoadScene("Menu2").ok());
  Frames(1);
  auto* shell = W().FindComponent<MainUtility>();
  ASSERT_NE(shell, nullptr);
  // Invoke makes the call from inside a frame and not from the test body, which is what puts the
  // load off to the frame's end.
  shell->Invoke("LoadBroken", 0.0f, [shell] { shell->LoadLevel("Broken"); });
  Frames(2);
  EXPECT_EQ(W().ActiveSceneName(), "Menu2");
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "NoSuchComponent"));
  // The shell and its panel can still be read here because the failed load left Menu2 as the
  // active scene.
  GameObject* panel = shell->Loading.get();
  ASSERT_NE(panel, nullptr);
  EXPECT_FALSE(panel->activeSelf()) << "the loading panel was taken back at the frame's end";
}

}  // namespace
}  // namespace kerb::test
