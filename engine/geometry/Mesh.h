// Triangle meshes for content made without model files: the primitive shapes, and appending
// transformed pieces so car bodies and city blocks can be assembled in code.
// Triangles wind clockwise seen from the side their normal faces (left-handed view).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/core/Reflection.h"
#include "engine/geometry/Bounds.h"

namespace kerb {

class Mesh {
 public:
  // A range of `indices` drawn with one material slot of the renderer.
  struct SubMesh {
    uint32_t start = 0;
    uint32_t count = 0;
  };

  std::string name;
  std::vector<Vec3> vertices;
  std::vector<Vec3> normals;
  std::vector<Vec2> uvs;
  std::vector<Color> colors;       // optional, one per vertex
  std::vector<uint32_t> indices;   // three per triangle
  std::vector<SubMesh> subMeshes;  // empty: one sub-mesh of every index

  Mesh() = default;
  explicit Mesh(std::string n) : name(std::move(n)) {}

  size_t vertexCount() const { return vertices.size(); }
  size_t triangleCount() const { return indices.size() / 3; }
  int subMeshCount() const { return subMeshes.empty() ? 1 : static_cast<int>(subMeshes.size()); }
  SubMesh GetSubMesh(int i) const;

  const Bounds& bounds() const { return bounds_; }
  void RecalculateBounds();
  // Flat per-triangle normals averaged at shared vertices.
  void RecalculateNormals();
  // Call after editing the arrays directly: refreshes the bounds and bumps the version.
  void MarkChanged();
  unsigned version() const { return version_; }
  // Counts every content change of any mesh and every mesh handed to a filter: the static
  // renderer index compares it to learn whether a filed renderer's box may have changed.
  static uint64_t Edits() { return edits_.load(std::memory_order_relaxed); }
  static void NoteEdit() { edits_.fetch_add(1, std::memory_order_relaxed); }
  void Clear();
  // Fails (with the reason) if indices point past the vertices or arrays disagree in length.
  Result<void> Validate() const;

  // Adds `piece` moved by the given pose; as a new sub-mesh (its own material slot) or merged
  // into the last one.
  void Append(const Mesh& piece, Vec3 position = {}, Quat rotation = {}, Vec3 scale = Vec3::One(),
              bool asNewSubMesh = false);
  // Moves every vertex (normals turn with the rotation).
  void TransformVertices(Vec3 position, Quat rotation = {}, Vec3 scale = Vec3::One());
  // Texture coordinates in metres: one repeat of the picture per `metres`, projected along each
  // vertex's main normal axis from the mesh's lowest corner (so storeys of a facade start at
  // the bottom). A material then shows its texture at its real size whatever the mesh's size.
  void MapUvsInMetres(float metres);

  // Primitive shapes, centred on the origin.
  static std::shared_ptr<Mesh> Box(Vec3 size = Vec3::One());
  // Upright along y, with caps.
  static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 2.0f, int segments = 24);
  static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int segments = 24, int rings = 16);
  // Lying in x-z, facing up, split into `subdivisions` squares along each side.
  static std::shared_ptr<Mesh> Plane(float width = 10.0f, float depth = 10.0f, int subdivisions = 10);
  // Standing in x-y, facing -z (towards a camera that looks along +z).
  static std::shared_ptr<Mesh> Quad(float width = 1.0f, float height = 1.0f);
  // A shared primitive by name: "Box" (or "Cube"), "Cylinder", "Sphere", "Plane", "Quad";
  // null for another name.
  static std::shared_ptr<Mesh> Primitive(const std::string& name);

 private:
  Bounds bounds_;
  unsigned version_ = 0;
  static inline std::atomic<uint64_t> edits_{0};
};

using MeshPtr = std::shared_ptr<Mesh>;

class World;

// A mesh in a scene file: a primitive, library or content/meshes mesh by name ("Cylinder",
// "TrafficCone"), a merged mesh {"parts": [...]}, or a primitive
// with its own dimensions {"primitive": "Box", "size": [2, 1, 4]} / {"primitive": "Cylinder",
// "radius": 0.4, "height": 0.3, "segments": 16}. "tile": metres per repeat of the texture
// (boxes, planes and quads by MapUvsInMetres; cylinders and spheres round and up their sides).
Result<void> LoadMeshField(std::shared_ptr<Mesh>& v, const Json& j, LoadContext& ctx);
// The same from a JSON value outside a scene load (a file of content/meshes).
Result<void> MeshFromJson(std::shared_ptr<Mesh>& v, const Json& j, World& world);

// Meshes named beyond the primitives (content/meshes files, meshes added in code) live in the
// drawing module's library, which installs this look-up when it is linked in; without it a name
// finds only the primitives.
using NamedMeshLookup = std::shared_ptr<Mesh> (*)(World& world, const std::string& name);
void SetNamedMeshLookup(NamedMeshLookup lookup);

template <>
struct FieldTraits<std::shared_ptr<Mesh>> {
  static const char* Name() { return "mesh"; }
  static Result<void> Load(std::shared_ptr<Mesh>& v, const Json& j, LoadContext& ctx) {
    return LoadMeshField(v, j, ctx);
  }
  static void Copy(std::shared_ptr<Mesh>& d, const std::shared_ptr<Mesh>& s, const CloneMap&) { d = s; }
};

}  // namespace kerb
