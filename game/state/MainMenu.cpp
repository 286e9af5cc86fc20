// The small shell.
#include "game/state/MainMenu.h"

#include "game/state/SceneSwitch.h"

namespace kerb {

// Lets a scene's controls load another scene, with a panel raised just before the load and lowered
// if it fails, or ask the world to quit.
KERB_REGISTER_COMPONENT(MainMenu)

void MainMenu::Reflect(ClassBuilder<MainMenu>& c) {
  c.Field("Loading", &MainMenu::Loading)
      .Operation("LoadLevel", &MainMenu::LoadLevel)
      .Operation("Exit", &MainMenu::Exit);
}

void MainMenu::LoadLevel(std::string name) {
  // Both callbacks copy this lambda, so neither depends on the local outliving the call.
  auto show = [this](bool on) {
    if (GameObject* panel = Loading.get()) panel->SetActive(on);
  };
  LoadSceneFromControl(
      world(), name, "MainMenu.LoadLevel", [show] { show(true); }, [show] { show(false); });
}

void MainMenu::Exit() { world().RequestQuit(); }

}  // namespace kerb
