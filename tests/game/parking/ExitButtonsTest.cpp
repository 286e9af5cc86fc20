// The level screens' exit buttons: a garage name that names no scene leaves the level as it
// was (no loading text, still paused); a real scene is loaded.
#include "LevelFixture.h"
#include "game/parking/PauseMen.h"
#include "game/parking/Success.h"

namespace kerb::test {
namespace {

using ExitButtonsTest = LevelFixture;

TEST_F(ExitButtonsTest, ExitToASceneThatIsNotThereStaysOnTheLevel) {
  GameObject* canvas = W().CreateObject("Canvas");
  auto* success = canvas->AddComponent<Success>();
  auto* pause = canvas->AddComponent<PauseMen>();
  UIText* loading = Text("Loading");
  UIText* wait = Text("Wait");
  success->LoadingTXT = loading;
  pause->LoadingText = wait;
  pause->PauseMenu = Panel("PauseMenu");
  success->garageName = pause->garageName = "Garage Nowhere";
  W().Step(kFrame);

  success->Exit();
  W().Step(kFrame);
  EXPECT_EQ(W().ActiveSceneName(), "TestLevel");
  EXPECT_EQ(loading->text, "") << "no loading text left up";
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "Success.Exit: 'Garage Nowhere' is not a scene of the game"));

  pause->Pause();
  pause->Exit();
  W().Step(kFrame);
  EXPECT_EQ(W().ActiveSceneName(), "TestLevel");
  EXPECT_EQ(wait->text, "");
  EXPECT_EQ(W().time().timeScale(), 0) << "still paused, with the pause screen up";
  EXPECT_TRUE(pause->PauseMenu->activeSelf());
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "PauseMen.Exit: 'Garage Nowhere'"));

  pause->Resume();
  pause->garageName = "MainLevel";  // a scene of the game
  pause->Exit();
  EXPECT_EQ(W().ActiveSceneName(), "MainLevel");
}

}  // namespace
}  // namespace kerb::test
