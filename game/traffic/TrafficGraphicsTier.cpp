// Reads the graphics tier from the graphics module.
#include "game/traffic/TrafficGraphicsTier.h"

#include "engine/graphics/GraphicsWorld.h"

namespace kerb {

int TrafficGraphicsTier(World& world) { return world.Module<GraphicsWorld>().graphicsTier(); }

}  // namespace kerb
