// Builds staged object trees from scene-file JSON and copies object trees (templates and
// Instantiate). Staged objects are not awake until the world adopts them.
#pragma once

#include <string>

#include "engine/core/Reflection.h"

namespace kerb {

class GameObject;

class ObjectFactory {
 public:
  // Builds one object description (and its children) under `parent`, staged. On a failure
  // nothing of it is left (what was built is discarded); templates it loaded stay cached.
  static Result<GameObject*> Build(const Json& desc, GameObject* parent, const std::string& parentPath,
                                   LoadContext& ctx);
  // A staged copy of `original`'s tree; references inside the tree are remapped.
  static GameObject* Clone(const GameObject& original, GameObject* parent);

 private:
  static Result<void> BuildInto(const Json& desc, GameObject* parent, const std::string& parentPath,
                                LoadContext& ctx, GameObject*& made);
};

}  // namespace kerb
