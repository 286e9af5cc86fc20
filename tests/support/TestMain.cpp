// Test entry point: the log is kept for assertions and echoed only for errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/Log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests that make sound get OpenAL's null device instead of probing the machine's sound card.
  setenv("ALSOFT_DRIVERS", "null", 0);
  // Test programs live deep in build/tests/; they use the sources' content unless told otherwise.
  setenv("KERBSIDE_CONTENT", KERBSIDE_CONTENT_DIR, 0);
  kerb::Log::SetEchoLevel(kerb::LogLevel::Error);
  return RUN_ALL_TESTS();
}
