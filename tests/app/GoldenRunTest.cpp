// The golden runs: fixed scenes, seeds and input scripts whose output must stay the same byte for
// byte from one commit to the next. Run-against-run checks cannot see a drift that changes both
// runs alike; these compare against digests committed in tests/fixtures/golden/digests.txt.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/KerbsideProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestFiles.h"

namespace kerb::test {
namespace {

namespace fs = std::filesystem;

const fs::path kGolden = fs::path(KERBSIDE_TEST_FIXTURES) / "golden";
const fs::path kDigests = kGolden / "digests.txt";
// Set to 1 to record the digests of the runs as they are now (`make golden` does it).
constexpr const char* kUpdateVariable = "KERBSIDE_UPDATE_GOLDEN";

struct GoldenRun {
  const char* name;
  // The command's arguments; DATA stands for a fresh data folder, GOLDEN for tests/fixtures/golden.
  const char* args;
  // Files of the data folder that belong to the output besides the report (a saved replay).
  std::vector<const char*> dataFiles;
};

void PrintTo(const GoldenRun& run, std::ostream* os) { *os << run.name; }

// FNV-1a, 64 bits: plenty to tell two outputs apart, and written in a few lines.
uint64_t Fnv1a(const std::string& bytes, uint64_t hash = 0xcbf29ce484222325ull) {
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string Hex(uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::string Replace(std::string text, const std::string& word, const std::string& by) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + by.size()))
    text.replace(at, word.size(), by);
  return text;
}

// The digest file: "name digest" per line; lines starting with '#' are comments.
std::string CommittedDigest(const std::string& name) {
  std::istringstream in(ReadText(kDigests));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string n, d;
    if (words >> n >> d && n == name) return d;
  }
  return "";
}

void RecordDigest(const std::string& name, const std::string& digest) {
  std::istringstream in(ReadText(kDigests));
  std::string line, out;
  bool replaced = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string n;
    if (!line.empty() && line[0] != '#' && words >> n && n == name) {
      line = name + " " + digest;
      replaced = true;
    }
    out += line + "\n";
  }
  if (!replaced) out += name + " " + digest + "\n";
  WriteText(kDigests, out);
}

class GoldenRunTest : public ::testing::TestWithParam<GoldenRun> {};

TEST_P(GoldenRunTest, OutputMatchesTheCommittedDigest) {
  const GoldenRun& run = GetParam();
  const TempDir dir("golden");
  const fs::path data = dir / "data";
  const fs::path report = dir / "report.json";
  std::string args = Replace(run.args, "DATA", "'" + data.string() + "'");
  args = Replace(args, "GOLDEN", "'" + kGolden.string() + "'");
  const ProcessOutput o = RunKerbside(args + " --report '" + report.string() + "'");
  ASSERT_EQ(o.status, 0) << "kerbside " << args << "\n" << o.text;

  // Every part of the output goes into the digest under its own name, so a byte moving from one
  // file to the next still changes it.
  std::string output = "report\n" + ReadText(report);
  ASSERT_GT(output.size(), 1000u) << "the report is missing or nearly empty";
  for (const char* file : run.dataFiles) {
    const std::string bytes = ReadText(data / file);
    EXPECT_FALSE(bytes.empty()) << "the run wrote no " << file;
    output += std::string("\n") + file + "\n" + bytes;
  }
  const std::string digest = Hex(Fnv1a(output));

  const char* update = std::getenv(kUpdateVariable);
  if (update && std::string(update) == "1") {
    RecordDigest(run.name, digest);
    std::printf("golden run %s: digest %s recorded in %s\n", run.name, digest.c_str(), kDigests.c_str());
    return;
  }
  const std::string committed = CommittedDigest(run.name);
  if (digest == committed) return;
  // Keep what the run gave beside the test program, to compare with the previous commit's.
  const fs::path kept = fs::current_path() / ("golden-" + std::string(run.name) + ".out");
  WriteText(kept, output);
  ADD_FAILURE() << "The golden run '" << run.name << "' (kerbside " << args << ") gave digest " << digest
                << (committed.empty() ? std::string(", and ") + kDigests.string() + " has none for it"
                                      : ", not the committed " + committed)
                << ".\nIts output is kept in " << kept.string()
                << "; run the same command on the previous commit's build to see what changed.\n"
                << "If the change of behaviour is intended, record the new digests with `make golden` (or "
                << kUpdateVariable << "=1 ctest -R GoldenRunTest in build/) and commit " << kDigests.filename().string()
                << " with the change.";
}

// Fixed frame time (the run's default 1/60 s), seed and store: a fresh data folder each time.
// MainLevel is the car level with its 30 traffic cars, driven by a script that accelerates,
// steers both ways, holds the handbrake, brakes and reverses. The bus demo parks by itself and
// saves its run, whose finish pose is written to the last bit: any drift of the physics shows.
INSTANTIATE_TEST_SUITE_P(
    Runs, GoldenRunTest,
    ::testing::Values(GoldenRun{"MainLevel-driven", "run --scene MainLevel --frames 600 --seed 11 --script GOLDEN/drive.json --data-dir DATA", {}},
                      GoldenRun{"BusLevel-demo", "demo --headless --vehicle bus --seed 11 --data-dir DATA", {"replays/bus-level0.json"}}),
    [](const auto& info) { return Replace(info.param.name, "-", "_"); });

}  // namespace
}  // namespace kerb::test
