// Scrolls two textures of a water surface sideways with game time (so it stops while paused).
#pragma once

#include <string>

#include "engine/core/Core.h"

namespace kerb {

class MeshRenderer;

class WaterScroll : public Component {
  KERB_COMPONENT(WaterScroll)
 public:
  float scrollSpeed1 = -0.07f;  // texture widths per second
  float scrollSpeed2 = -0.07f;
  Ref<MeshRenderer> rend;       // setting, else its own
  std::string name1 = "_MainTex";
  std::string name2 = "_SpecTex";

  static void Reflect(ClassBuilder<WaterScroll>& c);

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kerb
