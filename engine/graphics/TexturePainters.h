// Pictures drawn in code, by texture name: the game registers a painter once, and the first
// scene or widget that names the texture gets it painted (the project ships no image files).
#pragma once

#include <string>

#include "engine/graphics/Texture.h"

namespace kerb {

// Fills the texture (size and pixels); called once per texture library.
using TexturePainter = void (*)(Texture&);

// Meant for static initialisation (`const bool registered = RegisterTexturePainter(...)` in the
// painter's source); a second painter for the same name replaces the first.
bool RegisterTexturePainter(const std::string& name, TexturePainter painter);
// The painter of that name, or null.
TexturePainter FindTexturePainter(const std::string& name);

}  // namespace kerb
