// The level screens' buttons.
#include "game/parking/Success.h"

#include "engine/store/ProgressStore.h"
#include "game/parking/LevelLoader.h"
#include "game/parking/LevelUtil.h"
#include "game/parking/ParkingManager.h"
#include "game/state/Keys.h"
#include "game/state/Saturating.h"
#include "game/state/SceneSwitch.h"

namespace kerb {

// Handles the buttons around a level, mostly by reloading the active scene. Continue first moves
// the stored level index on, so the reload comes up with a different index, while Retry leaves it
// alone. The manager is looked up by a delayed routine and is needed only by ActiveHelper, which
// does nothing while there is no live one.
KERB_REGISTER_COMPONENT(Success)

void Success::Reflect(ClassBuilder<Success>& c) {
  c.Field("LoadingTXT", &Success::LoadingTXT)
      .Field("manager", &Success::manager)
      .Field("garageName", &Success::garageName)
      .Field("vehicleType", &Success::vehicleType)
      .Operation("Continue", &Success::Continue)
      .Operation("Retry", &Success::Retry)
      .Operation("Exit", &Success::Exit)
      .Operation("ActiveHelper", &Success::ActiveHelper);
}

void Success::OnStart() { StartRoutine(FindManager()); }

Routine Success::FindManager() {
  co_await Wait(kFindDelay);
  manager = level::FindManager(world(), "Success");
}

void Success::ActiveHelper() {
  ParkingManager* m = level::Live(manager);
  if (!m) return;
  if (GameObject* arrow = m->Helper.get()) arrow->SetActive(!arrow->activeSelf());
}

void Success::Continue() {
  const std::string key = Keys::LevelIdKey(vehicleType);
  if (!key.empty()) {
    ProgressStore& store = world().store();
    const int current = store.GetInt(key);
    const LevelLoader* loader = world().FindComponent<LevelLoader>();
    // With 10 layouts, index 8 passes since 9 < 10 and 9 is stored, while index 9 gives 10 >= 10
    // and leaves the stored index unchanged. Without a loader there is no count to compare with,
    // so the index is raised.
    if (loader && SaturatingAdd(current, 1) >= loader->levelCount()) {
      // No layout after this one: back to the garage rather than replaying the last.
      Exit();
      return;
    }
    store.SetInt(key, SaturatingAdd(current, 1));
  }
  level::Write(LoadingTXT, "Loading...");
  world().ReloadActiveScene();
}

void Success::Retry() {
  level::Write(LoadingTXT, "Loading...");
  world().ReloadActiveScene();
}

void Success::Exit() {
  LoadSceneFromControl(world(), garageName, "Success.Exit", [this] { level::Write(LoadingTXT, "Loading..."); });
}

}  // namespace kerb
