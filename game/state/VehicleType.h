// The three lines of progress (car, bus, truck) that split the saved-progress keys.
#pragma once

#include "engine/core/Reflection.h"

namespace kerb {

enum class VehicleType { Car = 0, Bus = 1, Truck = 2 };
KERB_ENUM_NAMES(VehicleType, {"Car", 0}, {"Bus", 1}, {"Truck", 2})

}  // namespace kerb
