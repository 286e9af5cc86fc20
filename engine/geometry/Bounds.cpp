// Axis-aligned box arithmetic.
#include "engine/geometry/Bounds.h"

#include <cmath>

#include "engine/core/Transform.h"

namespace kerb {

// Does the arithmetic of axis-aligned boxes stored as a centre and half sizes. Growing and testing
// work on the lowest and highest corners, derived on demand, and growing turns the result back
// into the stored form here. Corners from (0, 0, 0) to (4, 2, 2) give centre (2, 1, 1) and extents
// (2, 1, 1).
Bounds Bounds::FromMinMax(Vec3 mn, Vec3 mx) {
  Bounds b;
  b.center = (mn + mx) * 0.5f;
  b.extents = (mx - mn) * 0.5f;
  return b;
}

void Bounds::Encapsulate(Vec3 p) {
  Vec3 mn = min(), mx = max();
  mn = {std::min(mn.x, p.x), std::min(mn.y, p.y), std::min(mn.z, p.z)};
  mx = {std::max(mx.x, p.x), std::max(mx.y, p.y), std::max(mx.z, p.z)};
  *this = FromMinMax(mn, mx);
}

// The two extreme corners are enough, since the other six lie between them on each axis.
void Bounds::Encapsulate(const Bounds& b) {
  Encapsulate(b.min());
  Encapsulate(b.max());
}

bool Bounds::Contains(Vec3 p) const {
  Vec3 mn = min(), mx = max();
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

// Boxes overlap only if their ranges overlap on all three axes; boxes that merely touch count as
// overlapping.
bool Bounds::Intersects(const Bounds& b) const {
  Vec3 a0 = min(), a1 = max(), b0 = b.min(), b1 = b.max();
  return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

void Bounds::Corners(Vec3 out[8]) const {
  Vec3 mn = min(), mx = max();
  // Bits 0, 1 and 2 of i pick the high x, y and z, so corner 5 is high x, low y, high z.
  for (int i = 0; i < 8; ++i)
    out[i] = {(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z};
}

Bounds Bounds::TransformedBy(const Transform& t) const {
  // The box around the eight carried corners, from the carried centre and the absolute images
  // of the half axes.
  auto abs3 = [](Vec3 v) { return Vec3{std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; };
  Bounds out;
  out.center = t.TransformPoint(center);
  // Absolute values keep turned half axes from cancelling out: extents (2, 1, 1) turned 90 degrees
  // about y become (1, 1, 2).
  out.extents = abs3(t.TransformVector({extents.x, 0, 0})) + abs3(t.TransformVector({0, extents.y, 0})) +
                abs3(t.TransformVector({0, 0, extents.z}));
  return out;
}

}  // namespace kerb
