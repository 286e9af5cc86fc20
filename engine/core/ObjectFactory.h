// Builds staged object trees from scene-file JSON and copies object trees (templates and
// Instantiate). Staged objects are not awake until the world adopts them.
#pragma once

#include <string>

#include "engine/core/Reflection.h"

namespace kerb {

class GameObject;

class ObjectFactory {
 public:
  // Builds one object description (and its children) under `parent`. On error returns null with the
  // message in `error`; objects already built stay staged for the caller to discard.
  static GameObject* Build(const Json& desc, GameObject* parent, const std::string& parentPath,
                           LoadContext& ctx, std::string& error);
  // A staged copy of `original`'s tree; references inside the tree are remapped.
  static GameObject* Clone(const GameObject& original, GameObject* parent);
};

}  // namespace kerb
