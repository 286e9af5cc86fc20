// The pause screen.
#include "game/parking/PauseMen.h"

#include "engine/store/ProgressStore.h"
#include "game/parking/LevelUtil.h"
#include "game/state/Keys.h"
#include "game/state/SceneSwitch.h"

namespace kerb {

// Holds the level by setting the time scale to 0, and sets it back to 1 when play resumes or the
// scene is left. Pause and Resume also tell pauseListener, if one is set, whereas Retry and Exit
// change the clock without telling it.
KERB_REGISTER_COMPONENT(PauseMen)

void PauseMen::Reflect(ClassBuilder<PauseMen>& c) {
  c.Field("PauseMenu", &PauseMen::PauseMenu)
      .Field("LoadingText", &PauseMen::LoadingText)
      .Field("AllScore", &PauseMen::AllScore)
      .Field("garageName", &PauseMen::garageName)
      .Operation("Pause", &PauseMen::Pause)
      .Operation("Resume", &PauseMen::Resume)
      .Operation("Retry", &PauseMen::Retry)
      .Operation("Exit", &PauseMen::Exit);
}

void PauseMen::Pause() {
  level::Show(PauseMenu, true);
  level::Write(AllScore, "Total Score is :   " + std::to_string(world().store().GetInt(Keys::kCoins)));
  world().time().SetTimeScale(0);
  if (pauseListener) pauseListener(true);
}

void PauseMen::Resume() {
  level::Show(PauseMenu, false);
  world().time().SetTimeScale(1);
  if (pauseListener) pauseListener(false);
}

void PauseMen::Retry() {
  level::Write(LoadingText, "Please Wait...");
  level::Show(PauseMenu, false);
  world().time().SetTimeScale(1);
  world().ReloadActiveScene();
}

void PauseMen::Exit() {
  // The clock and the text are changed inside the callback, so both stay as they are unless
  // LoadSceneFromControl runs it.
  LoadSceneFromControl(world(), garageName, "PauseMen.Exit", [this] {
    world().time().SetTimeScale(1);
    level::Write(LoadingText, "Please Wait...");
  });
}

}  // namespace kerb
