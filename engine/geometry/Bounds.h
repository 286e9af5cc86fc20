// Axis-aligned boxes: mesh bounds in local space and renderer bounds in world space.
#pragma once

#include "engine/base/Math.h"

namespace kerb {

class Transform;

struct Bounds {
  Vec3 center;
  Vec3 extents;  // half the size

  Bounds() = default;
  Bounds(Vec3 c, Vec3 size) : center(c), extents(size * 0.5f) {}
  static Bounds FromMinMax(Vec3 min, Vec3 max);

  Vec3 min() const { return center - extents; }
  Vec3 max() const { return center + extents; }
  Vec3 size() const { return extents * 2.0f; }
  void Encapsulate(Vec3 p);
  void Encapsulate(const Bounds& b);
  bool Contains(Vec3 p) const;
  bool Intersects(const Bounds& b) const;
  // The eight corners, min first.
  void Corners(Vec3 out[8]) const;
  // The world box around this local box carried by the transform (rotation and scale included).
  Bounds TransformedBy(const Transform& t) const;
};

}  // namespace kerb
