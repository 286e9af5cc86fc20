// Adding to stored counts ("Coins", level indices) without signed overflow: a sum past the
// 32-bit range stops at its end instead of wrapping to a negative balance.
#pragma once

#include <cstdint>
#include <limits>

namespace kerb {

constexpr int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + static_cast<int64_t>(b);
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace kerb
