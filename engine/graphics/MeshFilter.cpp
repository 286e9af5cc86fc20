// Copy-on-first-edit meshes.
#include "engine/graphics/MeshFilter.h"

namespace kerb {

// Swaps the shared mesh for a private copy, or a new mesh if none is set, when mesh() is called.
KERB_REGISTER_COMPONENT(MeshFilter)

std::shared_ptr<Mesh> MeshFilter::mesh() {
  if (!owned_) {
    sharedMesh = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>("Mesh");
    owned_ = true;
    Mesh::NoteEdit();
  }
  return sharedMesh;
}

}  // namespace kerb
