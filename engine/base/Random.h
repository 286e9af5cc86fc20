// Seedable random numbers: the same seed gives the same sequence on every machine.
#pragma once

#include <cstdint>

#include "engine/base/Math.h"

namespace kerb {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  // The generator's whole state, so a recorded run can start again from the same point.
  uint64_t State(int word) const { return state_[word & 1]; }
  void SetState(uint64_t w0, uint64_t w1) {
    state_[0] = w0;
    state_[1] = w1;
  }

  uint64_t NextU64();
  // An integer in [min, max); min when the range is empty.
  int Range(int min, int max);
  // A float in [min, max].
  float Range(float min, float max);
  // A float in [0, 1].
  float Value();
  Vec3 InsideUnitSphere();
  Vec2 InsideUnitCircle();

 private:
  uint64_t state_[2] = {1, 2};
};

}  // namespace kerb
