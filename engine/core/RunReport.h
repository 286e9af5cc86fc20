// The JSON report of a headless run: the black-box view that tools and checks read.
// Fields: "scene", "frames", "time", "log", "store", "components"; modes add their own.
#pragma once

#include "engine/core/Reflection.h"

namespace kerb {

class World;

Json BuildRunReport(World& world);

}  // namespace kerb
