// The small shell.
#include "game/state/MainMenu.h"

#include "game/state/SceneSwitch.h"

namespace kerb {

KERB_REGISTER_COMPONENT(MainMenu)

void MainMenu::Reflect(ClassBuilder<MainMenu>& c) {
  c.Field("Loading", &MainMenu::Loading)
      .Operation("LoadLevel", &MainMenu::LoadLevel)
      .Operation("Exit", &MainMenu::Exit);
}

void MainMenu::LoadLevel(std::string name) {
  LoadSceneFromControl(world(), name, "MainMenu.LoadLevel", [this] {
    if (GameObject* panel = Loading.get()) panel->SetActive(true);
  });
}

void MainMenu::Exit() { world().RequestQuit(); }

}  // namespace kerb
