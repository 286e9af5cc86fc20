// The fuzz targets' kept inputs, each fed once: a crash found by fuzzing stays mended.
#include <gtest/gtest.h>

#include <filesystem>

#include "fuzz/FuzzTargets.h"
#include "tests/support/TestFiles.h"

namespace kerb::fuzz {
namespace {

namespace fs = std::filesystem;

TEST(FuzzRegressionTest, EveryKeptInputOfEveryTargetRunsCleanly) {
  const fs::path root = fs::path(KERBSIDE_TEST_FIXTURES) / "fuzz";
  for (const NamedTarget& t : Targets()) {
    SCOPED_TRACE(t.name);
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(root / t.name)) {
      if (!entry.is_regular_file()) continue;
      SCOPED_TRACE(entry.path().filename().string());
      const std::string bytes = test::ReadText(entry.path());
      t.run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
      ++inputs;
    }
    EXPECT_GT(inputs, 0) << "each target keeps at least one input in " << (root / t.name);
  }
}

}  // namespace
}  // namespace kerb::fuzz
