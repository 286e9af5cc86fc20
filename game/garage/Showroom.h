// What the garage's components share: the vehicle on show (found by the tag "Player") and a
// warning for an index that names nothing in its list.
#pragma once

#include <cstddef>

#include "engine/core/Core.h"

namespace kerb::garage {

// The root of the vehicle tagged "Player" (a truck's tractor carries the tag, its rig is the
// root); null when nothing is on show. Vehicles being destroyed are not found, so two steps
// in one frame never leave two vehicles on show.
GameObject* VehicleOnShow(World& world);

// True when 0 <= index < count; otherwise logs "<who>: <what> <index> is not one of the <count>"
// and returns false.
bool InList(int index, size_t count, const char* who, const char* what);

}  // namespace kerb::garage
