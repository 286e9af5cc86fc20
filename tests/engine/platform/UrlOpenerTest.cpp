// Web addresses: which are opened, which are refused, and that the opener gets the address as
// one untouched argument with no shell in between.
#include "engine/platform/UrlOpener.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "engine/base/Log.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb {
namespace {

namespace fs = std::filesystem;

struct UrlCase {
  std::string address;
  bool accepted;
};

const std::vector<UrlCase>& UrlCases() {
  static const std::vector<UrlCase> cases = {
      {"http://example.com", true},
      {"https://example.com/games?id=7&ref=menu#top", true},
      {"HTTPS://Example.COM/", true},
      {"https://user@example.com:8443/path", true},
      {"http://[2001:db8::1]:80/", true},
      {"https://example.com/?q=$(touch$IFS/tmp/kerbside-pwned)", true},  // harmless without a shell
      {"https://example.com/a;b'c", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com/", false},
      {"mailto:someone@example.com", false},
      {"http://x; rm -rf /", false},
      {"https://example.com/a b", false},
      {"https://example.com/\ttab", false},
      {"https://example.com/\nnext", false},
      {"https://example.com/|pipe", false},
      {"https://example.com/`tick`", false},
      {"https://exämple.com/", false},
      {"http://", false},
      {"https:///path", false},
      {"https://:80/", false},
      {"https://example.com:80x/", false},
      {"-https://example.com", false},
      {" https://example.com", false},
      {"http:example.com", false},
      {"", false},
      {"https://example.com/" + std::string(kMaxUrlLength, 'a'), false},
  };
  return cases;
}

TEST(UrlOpenerTest, AcceptsOnlyWebAddresses) {
  for (const UrlCase& c : UrlCases()) {
    SCOPED_TRACE(c.address);
    const Result<void> openable = IsOpenableUrl(c.address);
    EXPECT_EQ(openable.ok(), c.accepted) << openable.error();
    EXPECT_EQ(openable.error().empty(), c.accepted);
  }
}

class UrlOpenerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::Clear();
    script = dir / "opener.sh";
    record = dir / "opened.txt";
    // Writes each argument it gets on a line of its own, then how many it got.
    test::WriteText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                record.string() + "'; done\nprintf 'count=%s\\n' \"$#\" >> '" +
                                record.string() + "'\n");
    chmod(script.c_str(), 0755);
    SetUrlOpener(script.string());
  }
  void TearDown() override { SetUrlOpener(""); }

  // The record once it holds `lines` lines (about five seconds at most).
  std::vector<std::string> WaitForLines(size_t lines) {
    std::vector<std::string> out;
    for (int i = 0; i < 500; ++i) {
      out.clear();
      std::istringstream in(test::ReadText(record));
      for (std::string l; std::getline(in, l);) out.push_back(l);
      if (out.size() >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }

  test::TempDir dir{"url"};
  fs::path script, record;
};

TEST_F(UrlOpenerRunTest, RefusedAddressesNeverStartTheOpener) {
  int refused = 0;
  for (const UrlCase& c : UrlCases()) {
    if (c.accepted) continue;
    SCOPED_TRACE(c.address);
    EXPECT_FALSE(OpenUrl(c.address));
    ++refused;
  }
  EXPECT_EQ(Log::Count(LogLevel::Warning), refused) << "each refusal is logged";
  // Then one accepted address: if a refused one had been started it would be in the record too.
  ASSERT_TRUE(OpenUrl("https://example.com/after"));
  auto lines = WaitForLines(2);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // room for a stray late writer
  lines = WaitForLines(2);
  EXPECT_EQ(lines, (std::vector<std::string>{"https://example.com/after", "count=1"}));
}

TEST_F(UrlOpenerRunTest, AcceptedAddressesArriveAsOneUntouchedArgument) {
  fs::remove("/tmp/kerbside-pwned");
  std::vector<std::string> expected;
  for (const UrlCase& c : UrlCases()) {
    if (!c.accepted) continue;
    SCOPED_TRACE(c.address);
    const bool opened = OpenUrl(c.address);
    EXPECT_TRUE(opened);
    if (!opened) continue;
    // One at a time: the openers run concurrently and would interleave their lines.
    expected.push_back(c.address);
    expected.push_back("count=1");
    auto lines = WaitForLines(expected.size());
    ASSERT_EQ(lines, expected);
  }
  EXPECT_FALSE(fs::exists("/tmp/kerbside-pwned")) << "the address went through a shell";
  EXPECT_TRUE(Log::Contains(LogLevel::Info, "opening web address 'http://example.com'"));
}

TEST_F(UrlOpenerRunTest, OpenerFromTheEnvironmentAndAMissingOpener) {
  SetUrlOpener("");
  setenv("KERBSIDE_OPENER", script.c_str(), 1);
  EXPECT_EQ(UrlOpener(), script.string());
  ASSERT_TRUE(OpenUrl("https://example.com/env"));
  EXPECT_EQ(WaitForLines(2), (std::vector<std::string>{"https://example.com/env", "count=1"}));
  unsetenv("KERBSIDE_OPENER");
  EXPECT_EQ(UrlOpener(), "xdg-open");

  SetUrlOpener((dir / "no-such-opener").string());
  Log::Clear();
  EXPECT_FALSE(OpenUrl("https://example.com/"));
  EXPECT_TRUE(Log::Contains(LogLevel::Error, "cannot start"));
}

}  // namespace
}  // namespace kerb
