// Collider base: registration with the physics world, the attached body, bounds and the
// triangle form of each shape (navigation building and debugging use it).
#include "engine/physics/Collider.h"

#include <cmath>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RigidBody.h"

namespace kerb {

// Registers colliders with the physics world and turns their local ShapeDesc into world-space
// geometry. AppendTriangles is the centre of it: it asks Describe for the shape, applies the
// object's transform and appends to the caller's arrays. bounds() boxes those triangles, and
// ClosestPoint falls back on that box for shapes it does not solve directly. SameAs compares mesh
// arrays by address, so a change made inside the same arrays shows only through meshRevision.
bool ShapeDesc::SameAs(const ShapeDesc& o) const {
  return kind == o.kind && center == o.center && size == o.size && radius == o.radius &&
         height == o.height && direction == o.direction && vertices == o.vertices &&
         indices == o.indices && meshRevision == o.meshRevision;
}

RigidBody* Collider::attachedRigidbody() const { return PhysicsWorld::OwningBody(gameObject()); }

void Collider::OnEnabled() { world().Module<PhysicsWorld>().AddCollider(*this); }
void Collider::OnDisabled() {
  // FindModule does not create the module, so a collider disabled in a world without physics has
  // nothing to leave.
  if (auto* pw = world().FindModule<PhysicsWorld>()) pw->RemoveCollider(*this);
}

namespace {

// Absolute values keep a mirrored (negative) scale from giving a negative radius.
float MaxAbs(Vec3 v) { return std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}); }

// A sphere of `rings` latitude bands, its top half lifted and bottom half lowered by
// `halfLength` along local y: a sphere when 0, a capsule otherwise.
void RoundShape(float radius, float halfLength, std::vector<Vec3>& v, std::vector<int>& idx) {
  // Vertex layout: the top pole, 8 rows of 12, then the bottom pole, 98 in all. The rows are r = 1
  // to 7, with r = 4 pushed twice.
  const int segments = 12, rings = 8;
  int base = static_cast<int>(v.size());
  v.push_back({0, radius + halfLength, 0});
  for (int r = 1; r < rings; ++r) {
    float phi = kPi * r / rings;
    float y = std::cos(phi) * radius;
    float ring = std::sin(phi) * radius;
    float shift = r < rings / 2 ? halfLength : (r > rings / 2 ? -halfLength : 0.0f);
    if (r == rings / 2) {
      // The equator is doubled when stretched, so the cylinder part gets its own band.
      for (int s = 0; s < segments; ++s) {
        float th = 2 * kPi * s / segments;
        v.push_back({std::cos(th) * ring, halfLength, std::sin(th) * ring});
      }
      // The first equator row went in at +halfLength and this second one goes to -halfLength. For
      // a sphere both shifts are 0, so the rows all but coincide and the band between them has
      // practically no height.
      shift = -halfLength;
    }
    for (int s = 0; s < segments; ++s) {
      float th = 2 * kPi * s / segments;
      v.push_back({std::cos(th) * ring, y + shift, std::sin(th) * ring});
    }
  }
  v.push_back({0, -radius - halfLength, 0});
  const int bands = rings;  // rings - 1 latitude rings plus the doubled equator
  // The modulo closes each row: s + 1 = 12 wraps to column 0. With base 0, at(0, 12) is 1 and
  // at(1, 0) is 13.
  auto at = [&](int band, int s) { return base + 1 + band * segments + (s % segments); };
  const int top = base, bottom = static_cast<int>(v.size()) - 1;
  // Winding: Cross(b - a, c - a) points away from the axis.
  for (int s = 0; s < segments; ++s) idx.insert(idx.end(), {top, at(0, s + 1), at(0, s)});
  for (int b = 0; b + 1 < bands; ++b)
    for (int s = 0; s < segments; ++s) {
      idx.insert(idx.end(), {at(b, s), at(b, s + 1), at(b + 1, s + 1)});
      idx.insert(idx.end(), {at(b, s), at(b + 1, s + 1), at(b + 1, s)});
    }
  for (int s = 0; s < segments; ++s) idx.insert(idx.end(), {bottom, at(bands - 1, s), at(bands - 1, s + 1)});
}

Quat CapsuleAxisRotation(int direction) {
  if (direction == 0) return Quat::AngleAxis(-90, Vec3::Forward());  // local y onto x
  if (direction == 2) return Quat::AngleAxis(90, Vec3::Right());     // local y onto z
  return Quat::Identity();
}

}  // namespace

void Collider::AppendTriangles(std::vector<Vec3>& vertices, std::vector<int>& indices) const {
  const Transform& t = transform();
  ShapeDesc d = Describe();
  // Indices are offset by the vertices already present, so several colliders can share one pair of
  // arrays.
  int base = static_cast<int>(vertices.size());
  switch (d.kind) {
    case ShapeDesc::Kind::Box: {
      Vec3 h = d.size * 0.5f;
      for (int i = 0; i < 8; ++i) {
        Vec3 corner{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        vertices.push_back(t.TransformPoint(d.center + corner));
      }
      // Corner bits: 1 = +x, 2 = +y, 4 = +z. Faces wound outwards.
      static const int kFaces[12][3] = {{2, 6, 7}, {2, 7, 3}, {0, 1, 5}, {0, 5, 4}, {1, 3, 7}, {1, 7, 5},
                                        {0, 4, 6}, {0, 6, 2}, {4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}};
      // For example, face {2, 6, 7} has edges along +z and +x+z, whose cross product points to +y,
      // out of the top.
      for (auto& f : kFaces) indices.insert(indices.end(), {base + f[0], base + f[1], base + f[2]});
      break;
    }
    case ShapeDesc::Kind::Sphere:
    case ShapeDesc::Kind::Capsule: {
      // Scale goes into the radius and length here, and the points are later only rotated and
      // moved. Passing them through TransformPoint would squash the round shape under uneven
      // scale.
      Vec3 s = t.lossyScale();
      float radius, half = 0;
      Quat axis = Quat::Identity();
      if (d.kind == ShapeDesc::Kind::Sphere) {
        radius = std::fabs(d.radius) * MaxAbs(s);
      } else {
        float along = d.direction == 0 ? s.x : (d.direction == 1 ? s.y : s.z);
        float across = d.direction == 0 ? std::max(std::fabs(s.y), std::fabs(s.z))
                                        : (d.direction == 1 ? std::max(std::fabs(s.x), std::fabs(s.z))
                                                            : std::max(std::fabs(s.x), std::fabs(s.y)));
        radius = std::fabs(d.radius) * across;
        // Height includes the caps, so the radius comes off each half. Height 2, radius 0.5 along
        // y with scale (1, 3, 2) gives radius 1 and half 3 - 1 = 2, 6 end to end. When the radius
        // exceeds the scaled half height, half stays 0 and the capsule becomes a sphere.
        half = std::max(0.0f, std::fabs(d.height * along) * 0.5f - radius);
        axis = CapsuleAxisRotation(d.direction);
      }
      std::vector<Vec3> local;
      std::vector<int> localIdx;
      RoundShape(radius, half, local, localIdx);
      Vec3 c = t.TransformPoint(d.center);
      Quat q = t.rotation() * axis;
      for (Vec3 p : local) vertices.push_back(c + q * p);
      for (int i : localIdx) indices.push_back(base + i);
      break;
    }
    case ShapeDesc::Kind::Mesh: {
      // A mesh description must carry both arrays; its center is not applied.
      for (Vec3 p : *d.vertices) vertices.push_back(t.TransformPoint(p));
      for (int i : *d.indices) indices.push_back(base + i);
      break;
    }
  }
}

Bounds Collider::bounds() const {
  std::vector<Vec3> v;
  std::vector<int> idx;
  // The triangles are rebuilt on each call, so the cost grows with the size of the mesh.
  AppendTriangles(v, idx);
  // A shape with no vertices gets a zero-size box at the object's position, since v[0] below needs
  // at least one.
  if (v.empty()) return Bounds(transform().position(), Vec3{});
  Vec3 lo = v[0], hi = v[0];
  for (Vec3 p : v) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  return Bounds::FromMinMax(lo, hi);
}

Vec3 Collider::ClosestPoint(Vec3 point) const {
  ShapeDesc d = Describe();
  const Transform& t = transform();
  if (d.kind == ShapeDesc::Kind::Box) {
    Vec3 local = t.InverseTransformPoint(point) - d.center;
    Vec3 h = d.size * 0.5f;
    // Clamping in local space handles rotation and scale. With size (2, 2, 2), an offset of (3,
    // 0.5, 0) becomes (1, 0.5, 0), and an inside point comes back unchanged.
    Vec3 c{Clamp(local.x, -std::fabs(h.x), std::fabs(h.x)), Clamp(local.y, -std::fabs(h.y), std::fabs(h.y)),
           Clamp(local.z, -std::fabs(h.z), std::fabs(h.z))};
    return t.TransformPoint(c + d.center);
  }
  if (d.kind == ShapeDesc::Kind::Sphere) {
    Vec3 c = t.TransformPoint(d.center);
    float r = std::fabs(d.radius) * MaxAbs(t.lossyScale());
    Vec3 off = point - c;
    // A point at the very centre has length 0 and takes the first branch, so no zero vector is
    // normalized.
    return off.Length() <= r ? point : c + off.Normalized() * r;
  }
  // For capsules and meshes the answer is on or in the world-aligned box, which can be off the
  // real surface; a point inside the box is returned as it is.
  Bounds b = bounds();
  Vec3 lo = b.min(), hi = b.max();
  return {Clamp(point.x, lo.x, hi.x), Clamp(point.y, lo.y, hi.y), Clamp(point.z, lo.z, hi.z)};
}

}  // namespace kerb
