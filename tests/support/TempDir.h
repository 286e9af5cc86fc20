// A fresh folder for one test under the temporary folder (the test program's own, see
// TestMain.cpp), removed with all it holds when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace kerb::test {

class TempDir {
 public:
  // `tag` goes into the folder's name, to tell whose folder a leftover is.
  explicit TempDir(const std::string& tag = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  // The folder in single quotes, for a shell command line.
  std::string quoted() const { return "'" + path_.string() + "'"; }

 private:
  std::filesystem::path path_;
};

// Removes `dir` and everything below it, also folders a test made read-only; no error if absent.
void RemoveTree(const std::filesystem::path& dir);

}  // namespace kerb::test
