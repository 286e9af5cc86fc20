// Mesh collider: the built-in primitives' triangles and triangles set from code.
#include "engine/physics/MeshCollider.h"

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

}  // namespace

void MeshCollider::Refresh() const {
  if (primitive == MeshPrimitive::Custom) return;
  if (hasBuilt_ && built_ == primitive) return;
  BuildPrimitive(primitive, vertices_, indices_);
  built_ = primitive;
  hasBuilt_ = true;
  ++revision_;
}

void MeshCollider::SetTriangles(std::vector<Vec3> vertices, std::vector<int> indices) {
  primitive = MeshPrimitive::Custom;
  built_ = MeshPrimitive::Custom;
  hasBuilt_ = true;
  vertices_ = std::move(vertices);
  indices_.clear();
  const int n = static_cast<int>(vertices_.size());
  size_t dropped = 0;
  for (size_t i = 0; i + 2 < indices.size(); i += 3) {
    int a = indices[i], b = indices[i + 1], c = indices[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) {
      ++dropped;
      continue;
    }
    indices_.insert(indices_.end(), {a, b, c});
  }
  if (dropped || indices.size() % 3)
    Log::Error("MeshCollider on '{}': {} triangle(s) with indices outside the {} vertices were dropped",
               gameObject().name(), dropped + (indices.size() % 3 ? 1 : 0), n);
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
