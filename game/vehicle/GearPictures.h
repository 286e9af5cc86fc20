// The pictures of the gear button, drawn in code: "GearD" (drive) and "GearR" (reverse), a
// large letter on the button's panel with the gear's colour and an arrow of the direction.
#pragma once

#include "engine/graphics/Texture.h"

namespace kerb {

struct GearPictures {
  static constexpr const char* kDrive = "GearD";
  static constexpr const char* kReverse = "GearR";
  static constexpr int kWidth = 176, kHeight = 112;
  // The colours that tell the gears apart at a glance (also drawn as the panel's rim).
  static constexpr Color kDriveColor{0.30f, 0.86f, 0.42f, 1.0f};
  static constexpr Color kReverseColor{1.0f, 0.52f, 0.18f, 1.0f};

  static void PaintDrive(Texture& t);
  static void PaintReverse(Texture& t);
};

}  // namespace kerb
