// Sums of stored counts stop at the ends of the 32-bit range.
#include <gtest/gtest.h>

#include <limits>

#include "game/state/Saturating.h"

namespace kerb {
namespace {

TEST(SaturatingTest, SumsStopAtTheEndsOfTheRange) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t a, b, sum;
  };
  const Case cases[] = {{1400, 200, 1600}, {kMax, 1, kMax},  {kMax - 2, 3, kMax}, {kMax, kMax, kMax},
                        {kMin, -1, kMin},  {kMin, kMax, -1}, {-5, 3, -2},         {0, kMin, kMin}};
  for (const Case& c : cases) EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

}  // namespace
}  // namespace kerb
