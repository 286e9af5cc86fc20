// Folder listing: regular files only, sorted by name, not recursive; a missing folder is empty.
#include "engine/platform/FileList.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

namespace fs = std::filesystem;

TEST(FileListTest, RegularFilesSortedByNameWithoutSubfolders) {
  test::TempDir dir("list");
  // Written out of order, so a listing in creation order would fail.
  for (const char* name : {"b.png", "A.jpg", "c.txt", ".hidden", "a.png"}) test::WriteText(dir / name, "x");
  fs::create_directories(dir / "sub");
  test::WriteText(dir / "sub" / "inner.png", "x");
  // A link counts as what it points to: the one to b.png is listed, while the dangling one and the
  // one to a folder are not.
  fs::create_symlink(dir / "b.png", dir / "link.png");
  fs::create_symlink(dir / "gone.png", dir / "dangling.png");
  fs::create_directory_symlink(dir / "sub", dir / "sublink");

  auto files = ListFiles(dir.path());
  std::vector<std::string> expected;
  // Sorted by character code, not by alphabet: '.' is 46, 'A' is 65 and 'a' is 97, so A.jpg comes
  // before a.png.
  for (const char* name : {".hidden", "A.jpg", "a.png", "b.png", "c.txt", "link.png"})
    expected.push_back((dir / name).string());
  EXPECT_EQ(files, expected);
}

TEST(FileListTest, EmptyFolderGivesNoFilesAndNoComplaint) {
  test::TempDir dir("list");
  Log::Clear();
  EXPECT_TRUE(ListFiles(dir.path()).empty());
  EXPECT_EQ(Log::Count(LogLevel::Warning), 0);
}

TEST(FileListTest, MissingFolderOrAFileIsAnEmptyListAndALogLine) {
  test::TempDir dir("list");
  test::WriteText(dir / "plain.txt", "x");
  for (fs::path p : {dir / "missing", dir / "plain.txt", fs::path("")}) {
    SCOPED_TRACE(p.string());
    // Cleared for each path, so each of the three must log its own line.
    Log::Clear();
    EXPECT_TRUE(ListFiles(p).empty());
    EXPECT_TRUE(Log::Contains(LogLevel::Warning, "no files listed"));
  }
}

}  // namespace
}  // namespace kerb
