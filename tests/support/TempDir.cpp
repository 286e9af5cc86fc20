// Temporary folders for tests.
#include "tests/support/TempDir.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

namespace kerb::test {

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& tag) {
  // mkdtemp makes the folder under a name no other test (or process) holds.
  std::string pattern = (fs::temp_directory_path() / ("kerbside-" + tag + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder like " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() { RemoveTree(path_); }

void RemoveTree(const fs::path& dir) {
  std::error_code ec;
  // A read-only folder made by a test would stop the removal.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(dir, ec);
}

}  // namespace kerb::test
