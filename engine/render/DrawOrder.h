// The order a camera draws its queues in: opaque surfaces nearest first, so the depth test
// turns away the hidden pixels before their shading is paid for (what a software rasteriser
// spends most of a frame on).
#pragma once

#include <string>

namespace Ogre {
class Root;
}

namespace kerb {

// The name of the draw order for a camera's viewport (made on first use): the sky, then opaque
// surfaces front to back and blended ones back to front, then particles.
const std::string& NearestFirstDrawOrder(Ogre::Root& root);

}  // namespace kerb
