// The device's graphics tier as the traffic reads it, kept in its own file because the
// graphics and physics headers cannot yet share one translation unit (both define Bounds).
#pragma once

namespace kerb {

class World;

int TrafficGraphicsTier(World& world);

}  // namespace kerb
