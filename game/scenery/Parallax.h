// Scrolls the picture of an interface image sideways with game time: a backdrop that drifts.
#pragma once

#include "engine/core/Core.h"

namespace kerb {

class Parallax : public Component {
  KERB_COMPONENT(Parallax)
 public:
  float speed = 0.5f;  // texture widths per second
  float start = 0;     // starting offset
  Vec2 offset{0, 0};   // the offset applied

  static void Reflect(ClassBuilder<Parallax>& c);

  void OnStart() override;
  void OnFrame() override;
};

}  // namespace kerb
