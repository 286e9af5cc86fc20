// A vector compared axis by axis within a tolerance; a failure names the caller's line.
#pragma once

#include <gtest/gtest.h>

#include <source_location>

#include "engine/base/Math.h"

namespace kerb::test {

inline void ExpectNear(Vec3 actual, Vec3 expected, float tolerance = 1e-4f,
                       std::source_location where = std::source_location::current()) {
  const testing::ScopedTrace trace(where.file_name(), static_cast<int>(where.line()), "ExpectNear");
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace kerb::test
