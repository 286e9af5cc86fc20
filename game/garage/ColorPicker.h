// The garage's paint buttons: stores the chosen paint of the vehicle on show and recolours it.
#pragma once

#include <vector>

#include "engine/core/Core.h"
#include "game/state/VehicleType.h"

namespace kerb {

class ColorPicker : public Component {
  KERB_COMPONENT(ColorPicker)

 public:
  std::vector<Color> Colors;
  VehicleType vehicleType = VehicleType::Car;

  static void Reflect(ClassBuilder<ColorPicker>& c);

  // Paint `id` for the type's chosen vehicle; free, owned or not. An id outside Colors
  // selects nothing (warning).
  void SetColor(int id);
};

}  // namespace kerb
