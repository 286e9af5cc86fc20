// Test entry point: the log is kept for assertions and echoed only for errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/base/Log.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Tests that make sound get OpenAL's null device instead of probing the machine's sound card.
  setenv("ALSOFT_DRIVERS", "null", 0);
  // Test programs live deep in build/tests/; they use the sources' content unless told otherwise.
  setenv("KERBSIDE_CONTENT", KERBSIDE_CONTENT_DIR, 0);
  kerb::Log::SetEchoLevel(kerb::LogLevel::Error);
  // Each test program gets a temporary folder of its own, so fixed names below the temporary
  // folder never meet another program's files (ctest -j, or two checkouts testing at once).
  std::string base = (std::filesystem::temp_directory_path() / "kerbside-test-XXXXXX").string();
  const bool ownTmp = mkdtemp(base.data()) != nullptr;
  if (ownTmp) setenv("TMPDIR", base.c_str(), 1);
  const int rc = RUN_ALL_TESTS();
  if (ownTmp) {
    std::error_code ec;
    std::filesystem::remove_all(base, ec);
  }
  return rc;
}
