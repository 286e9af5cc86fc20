// The bake tool's input: navigation settings and geometry (boxes and quads) described in JSON.
#pragma once

#include <string>

#include "engine/navigation/NavGeometry.h"
#include "engine/navigation/NavMeshSettings.h"

namespace kerb {

// {"settings": {"cellSize": 0.3, ..., "partition": "watershed"},
//  "walkable": [{"box": {"center": [x, y, z], "size": [x, y, z], "rotation": [x, y, z]}},
//               {"quad": {"center": [x, y, z], "size": [x, z], "rotation": [x, y, z]}}],
//  "obstacles": [...same shapes...]}
// rotation (Euler degrees) is optional, settings and obstacles may be left out.
struct NavBakeDescription {
  NavMeshSettings settings;
  NavGeometry geometry;

  // False with a message naming the offending field on bad input; out is then unspecified.
  static bool Parse(const std::string& text, NavBakeDescription& out, std::string& error);
  // As Parse, the message also naming the file.
  static bool LoadFile(const std::string& path, NavBakeDescription& out, std::string& error);
};

}  // namespace kerb
