// xorshift128+ seeded through splitmix64: small, fast and the same everywhere.
#include "engine/base/Random.h"

namespace kerb {

// Expands a seed into two state words and derives integers, floats and points from them. Each draw
// goes through NextU64, which advances the state, so the number and order of draws decide what
// follows.
static uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void Random::Seed(uint64_t seed) {
  state_[0] = SplitMix(seed);
  state_[1] = SplitMix(seed);
  // An all-zero state would produce zeros forever.
  if (state_[0] == 0 && state_[1] == 0) state_[1] = 1;
}

uint64_t Random::NextU64() {
  uint64_t s1 = state_[0];
  const uint64_t s0 = state_[1];
  state_[0] = s0;
  s1 ^= s1 << 23;
  state_[1] = s1 ^ s0 ^ (s1 >> 17) ^ (s0 >> 26);
  return state_[1] + s0;
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened to 64 bits because max - min can overflow an int. Range(3, 7) has span 4 and gives 3
  // to 6.
  uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  return static_cast<int>(min + static_cast<int64_t>(NextU64() % span));
}

float Random::Value() {
  // 24 random bits onto [0, 1], both ends reachable.
  return static_cast<float>(NextU64() >> 40) / static_cast<float>((1u << 24) - 1);
}

float Random::Range(float min, float max) { return min + (max - min) * Value(); }

Vec3 Random::InsideUnitSphere() {
  // Redraws points outside the sphere, so one call may use several sets of three draws.
  for (;;) {
    Vec3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.SqrLength() <= 1.0f) return v;
  }
}

Vec2 Random::InsideUnitCircle() {
  for (;;) {
    Vec2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.x * v.x + v.y * v.y <= 1.0f) return v;
  }
}

}  // namespace kerb
