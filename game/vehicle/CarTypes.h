// The drive model's enumerations: which wheels the engine drives and the unit of the top speed.
#pragma once

#include "engine/core/Reflection.h"

namespace kerb {

enum class CarDriveType { FrontWheelDrive = 0, RearWheelDrive = 1, FourWheelDrive = 2 };
KERB_ENUM_NAMES(CarDriveType, {"FrontWheelDrive", 0}, {"RearWheelDrive", 1}, {"FourWheelDrive", 2})

enum class SpeedType { MPH = 0, KPH = 1 };
KERB_ENUM_NAMES(SpeedType, {"MPH", 0}, {"KPH", 1})

}  // namespace kerb
