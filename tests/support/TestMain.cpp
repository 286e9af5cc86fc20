// Test entry point: the log is kept for assertions and echoed only for errors.
#include <gtest/gtest.h>

#include "engine/core/Log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  kerb::Log::SetEchoLevel(kerb::LogLevel::Error);
  return RUN_ALL_TESTS();
}
