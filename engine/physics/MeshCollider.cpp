// Mesh collider: the built-in primitives' triangles, a model mesh's, and triangles set from code.
#include "engine/physics/MeshCollider.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Log.h"

namespace kerb {

KERB_REGISTER_COMPONENT(MeshCollider)

namespace {

void AddQuad(std::vector<Vec3>& v, std::vector<int>& idx, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  // a b c d counter-clockwise seen from the front.
  int base = static_cast<int>(v.size());
  v.insert(v.end(), {a, b, c, d});
  idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void BuildPrimitive(MeshPrimitive p, std::vector<Vec3>& v, std::vector<int>& idx) {
  v.clear();
  idx.clear();
  switch (p) {
    case MeshPrimitive::Custom:
      break;
    case MeshPrimitive::Box: {
      const float h = 0.5f;
      // Each face listed so that Cross(b - a, c - a) points out of the cube.
      AddQuad(v, idx, {-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h});      // top
      AddQuad(v, idx, {-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h});  // bottom
      AddQuad(v, idx, {h, -h, -h}, {h, h, -h}, {h, h, h}, {h, -h, h});      // +x
      AddQuad(v, idx, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h});  // -x
      AddQuad(v, idx, {-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h});      // +z
      AddQuad(v, idx, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h});  // -z
      break;
    }
    case MeshPrimitive::Plane: {
      // A 10 by 10 grid of 1 m cells, so long rays and wheels meet small triangles.
      const int n = 10;
      for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) v.push_back({-5.0f + x, 0.0f, -5.0f + z});
      for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
          int i = z * (n + 1) + x;
          idx.insert(idx.end(), {i, i + n + 1, i + n + 2, i, i + n + 2, i + 1});
        }
      break;
    }
    case MeshPrimitive::Quad:
      AddQuad(v, idx, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0});
      break;
  }
}

bool Finite(Vec3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Keeps the triangles whose indices are inside the vertices and whose corners are finite.
// Returns how many were dropped (a trailing partial one included).
size_t CopyTriangles(const std::vector<Vec3>& v, const int* idx, size_t count, std::vector<int>& out) {
  out.clear();
  const long long n = static_cast<long long>(v.size());
  size_t dropped = count % 3 ? 1 : 0;
  for (size_t i = 0; i + 2 < count; i += 3) {
    long long a = idx[i], b = idx[i + 1], c = idx[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n || !Finite(v[a]) || !Finite(v[b]) || !Finite(v[c])) {
      ++dropped;
      continue;
    }
    out.insert(out.end(), {static_cast<int>(a), static_cast<int>(b), static_cast<int>(c)});
  }
  return dropped;
}

}  // namespace

void MeshCollider::Refresh() const {
  if (sharedMesh) {
    if (builtMesh_ == sharedMesh && builtMeshVersion_ == sharedMesh->version()) return;
    const Mesh& m = *sharedMesh;
    vertices_ = m.vertices;
    // Model meshes wind as ours do: Cross(b - a, c - a) along the outward normal.
    std::vector<int> idx(m.indices.size());
    bool tooLarge = false;
    for (size_t i = 0; i < idx.size(); ++i) {
      tooLarge |= m.indices[i] > static_cast<uint32_t>(std::numeric_limits<int>::max());
      idx[i] = static_cast<int>(std::min<uint32_t>(m.indices[i], std::numeric_limits<int>::max()));
    }
    size_t dropped = CopyTriangles(vertices_, idx.data(), idx.size(), indices_);
    if (dropped || tooLarge)
      Log::Error("MeshCollider on '{}': {} triangle(s) of mesh '{}' with bad indices or corners were dropped",
                 gameObject().name(), dropped, m.name);
    builtMesh_ = sharedMesh;
    builtMeshVersion_ = m.version();
    built_ = MeshPrimitive::Custom;
    hasBuilt_ = true;
    ++revision_;
    return;
  }
  if (builtMesh_) {
    // The model mesh was taken away: back to the primitive (or nothing for Custom).
    builtMesh_.reset();
    hasBuilt_ = false;
    if (primitive == MeshPrimitive::Custom) {
      vertices_.clear();
      indices_.clear();
      hasBuilt_ = true;
      ++revision_;
      return;
    }
  }
  if (primitive == MeshPrimitive::Custom) return;
  if (hasBuilt_ && built_ == primitive) return;
  BuildPrimitive(primitive, vertices_, indices_);
  built_ = primitive;
  hasBuilt_ = true;
  ++revision_;
}

void MeshCollider::SetTriangles(std::vector<Vec3> vertices, std::vector<int> indices) {
  sharedMesh.reset();
  builtMesh_.reset();
  primitive = MeshPrimitive::Custom;
  built_ = MeshPrimitive::Custom;
  hasBuilt_ = true;
  vertices_ = std::move(vertices);
  size_t dropped = CopyTriangles(vertices_, indices.data(), indices.size(), indices_);
  if (dropped)
    Log::Error("MeshCollider on '{}': {} triangle(s) with indices outside the {} vertices or non-finite corners "
               "were dropped",
               gameObject().name(), dropped, vertices_.size());
  ++revision_;
}

const std::vector<Vec3>& MeshCollider::vertices() const {
  Refresh();
  return vertices_;
}

const std::vector<int>& MeshCollider::indices() const {
  Refresh();
  return indices_;
}

ShapeDesc MeshCollider::Describe() const {
  Refresh();
  ShapeDesc d;
  d.kind = ShapeDesc::Kind::Mesh;
  d.vertices = &vertices_;
  d.indices = &indices_;
  d.meshRevision = revision_;
  return d;
}

}  // namespace kerb
