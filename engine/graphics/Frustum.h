// A camera's view volume as world-space planes, made once per visibility pass so each box
// test is six dot products.
#pragma once

#include "engine/geometry/Bounds.h"

namespace kerb {

class Frustum {
 public:
  // A box is outside when all of it lies on the far side of one plane: dot(normal, p) > limit.
  void AddPlane(Vec3 normal, float limit);
  // Conservative: false only when the box is wholly beyond one of the planes.
  bool MaySee(const Bounds& b) const;
  // True when the whole box lies on the inner side of every plane.
  bool Contains(const Bounds& b) const;

 private:
  Vec3 normal_[6];
  float limit_[6] = {};
  int count_ = 0;
};

}  // namespace kerb
