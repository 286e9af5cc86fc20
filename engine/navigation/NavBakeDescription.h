// The bake tool's input: navigation settings and geometry (boxes and quads) described in JSON.
#pragma once

#include <string>

#include "engine/base/Result.h"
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

  // Fails with a message naming the offending field on bad input.
  static Result<NavBakeDescription> Parse(const std::string& text);
  // As Parse, the message also naming the file.
  static Result<NavBakeDescription> LoadFile(const std::string& path);
};

}  // namespace kerb
