// The mesh an object shows: a shared one (primitive, library or generated), or the object's
// own copy once code asks to edit it.
#pragma once

#include "engine/core/Core.h"
#include "engine/geometry/Mesh.h"

namespace kerb {

class MeshFilter : public Component {
  KERB_COMPONENT(MeshFilter)
 public:
  std::shared_ptr<Mesh> sharedMesh;  // scene field "mesh"

  static void Reflect(ClassBuilder<MeshFilter>& c) { c.Field("mesh", &MeshFilter::sharedMesh); }

  // This object's own mesh: the shared one is copied on first use, so edits stay here.
  std::shared_ptr<Mesh> mesh();
  void SetMesh(std::shared_ptr<Mesh> m) {
    sharedMesh = std::move(m);
    owned_ = false;
    Mesh::NoteEdit();
  }

 private:
  bool owned_ = false;
};

}  // namespace kerb
