// Private to engine/render: the engine's values in OGRE's terms, and the resource group every
// resource of ours lives in.
#pragma once

#include <Ogre.h>

#include "engine/base/Math.h"

namespace kerb::render {

inline const char* const kGroup = Ogre::RGN_DEFAULT;

// The engine's view is left-handed (z forward), OGRE's right-handed: mirroring z maps one onto
// the other. The picture on screen is the same, so a triangle that winds clockwise on screen for
// us (our front face) does so for OGRE too, whose front faces wind anticlockwise: each
// triangle's order is reversed on the way in.
inline Ogre::Vector3 ToOgre(Vec3 v) { return {v.x, v.y, -v.z}; }
inline Ogre::Quaternion ToOgre(Quat q) { return {q.w, -q.x, -q.y, q.z}; }
inline Ogre::ColourValue ToOgre(Color c) { return Ogre::ColourValue(c.r, c.g, c.b, c.a); }

}  // namespace kerb::render
