// Box against plane set, by the box corner nearest the inside of each plane.
#include "engine/graphics/Frustum.h"

#include <cmath>

namespace kerb {

// Keeps up to six planes, ignoring further ones, and tests a box by its centre's dot product
// shifted by the reach of its extents along the normal.
void Frustum::AddPlane(Vec3 normal, float limit) {
  if (count_ >= 6) return;
  normal_[count_] = normal;
  limit_[count_] = limit;
  ++count_;
}

bool Frustum::MaySee(const Bounds& b) const {
  for (int i = 0; i < count_; ++i) {
    const Vec3 n = normal_[i];
    // Normal (1, 0, 0), centre x 5 and extent 2 give 3, within a limit of 4; Contains gets 7 and
    // fails.
    float nearest = n.x * b.center.x + n.y * b.center.y + n.z * b.center.z -
                    (std::fabs(n.x) * b.extents.x + std::fabs(n.y) * b.extents.y + std::fabs(n.z) * b.extents.z);
    if (nearest > limit_[i]) return false;
  }
  return true;
}

bool Frustum::Contains(const Bounds& b) const {
  for (int i = 0; i < count_; ++i) {
    const Vec3 n = normal_[i];
    float farthest = n.x * b.center.x + n.y * b.center.y + n.z * b.center.z +
                     (std::fabs(n.x) * b.extents.x + std::fabs(n.y) * b.extents.y + std::fabs(n.z) * b.extents.z);
    if (farthest > limit_[i]) return false;
  }
  return true;
}

}  // namespace kerb
