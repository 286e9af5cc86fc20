// A small shell for scenes that only need to load another scene or quit.
#pragma once

#include <string>

#include "engine/core/Core.h"

namespace kerb {

class MainMenu : public Component {
  KERB_COMPONENT(MainMenu)

 public:
  Ref<GameObject> Loading;

  static void Reflect(ClassBuilder<MainMenu>& c);

  // Shows Loading and loads the scene; a name that is no scene is logged and nothing changes.
  void LoadLevel(std::string name);
  void Exit();
};

}  // namespace kerb
